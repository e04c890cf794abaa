// EncryptRMX and DecryptRMX against OpenSSL EVP AES-128-CBC on the same bytes,
// and the parts a cipher call is made of: configuration load (with and
// without a rewrite) and key set-up with release.
//
// The exports use the built-in configuration folder, so this program runs
// only inside a private mount:
//   tests/support/private-config.sh /var/lib build/linux/bin/cipher_bench
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "core/service_core.h"
#include "crypto/aes_backend.h"
#include "hlx/exports.h"

namespace {

using HLX::ServiceCore;

const std::string kConfigPath = std::string(HLX::settings::kConfigDir) + "CorvantisSDK.xml";

// Leaves the file in its canonical form, as after any reset.
void MakeFileCanonical() {
    ServiceCore core(ServiceCore::kUploadMode);
}

// Gives the file a line the next reset must rewrite.
void MakeFileStale() {
    std::ofstream(kConfigPath, std::ios::binary | std::ios::trunc)
        << "<sdkServer>" << HLX::settings::kDefaultShotServer << "</sdkServer>\n";
}

std::vector<char> Payload(std::size_t length) {
    std::vector<char> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(i * 37 + 11);
    }
    return bytes;
}

void Export(benchmark::State& state, bool encrypt, bool staleFile) {
    MakeFileCanonical();
    std::vector<char> input = Payload(static_cast<std::size_t>(state.range(0)));
    std::vector<char> output(input.size());
    for (auto _ : state) {
        if (staleFile) {
            state.PauseTiming();
            MakeFileStale();
            state.ResumeTiming();
        }
        auto inLength = static_cast<uint32_t>(input.size());
        auto outLength = static_cast<uint32_t>(output.size());
        if (encrypt) {
            EncryptRMX(input.data(), &inLength, output.data(), &outLength);
        } else {
            DecryptRMX(input.data(), &inLength, output.data(), &outLength);
        }
        benchmark::DoNotOptimize(output.data());
        if (outLength != input.size()) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_EncryptRMX(benchmark::State& state) {
    Export(state, true, false);
}
void BM_DecryptRMX(benchmark::State& state) {
    Export(state, false, false);
}
void BM_EncryptRMX_FileToRewrite(benchmark::State& state) {
    Export(state, true, true);
}

// The baseline: one EVP pass per iteration on a context and cipher made once,
// padding as the exports use it.
void RawEvp(benchmark::State& state, bool encrypt) {
    const unsigned char key[16] = {0x8E, 0x21, 0xD4, 0xA0, 0x7B, 0x5C, 0x49, 0xF3,
                                   0xA6, 0xD0, 0x2E, 0x9B, 0x1F, 0x47, 0xC3, 0xA8};
    const unsigned char iv[16] = {0x3a, 0x5f, 0x0c, 0x7e, 0x91, 0xd2, 0x4b, 0x68,
                                  0xa0, 0xe4, 0xf1, 0xc2, 0xd9, 0xb8, 0x7e, 0x15};
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const std::vector<char> input = Payload(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> output(input.size() + 16);
    for (auto _ : state) {
        int written = 0;
        int last = 0;
        EVP_CipherInit_ex2(context, cipher, key, iv, encrypt ? 1 : 0, nullptr);
        EVP_CIPHER_CTX_set_padding(context, encrypt ? 1 : 0);
        EVP_CipherUpdate(context, output.data(), &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size()));
        EVP_CipherFinal_ex(context, output.data() + written, &last);
        benchmark::DoNotOptimize(output.data());
    }
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawEvpEncrypt(benchmark::State& state) {
    RawEvp(state, true);
}
void BM_RawEvpDecrypt(benchmark::State& state) {
    RawEvp(state, false);
}

// Parts of one call. Loading the configuration (with its rewrite when the
// file is stale) is what every destruction does.
void BM_ConfigurationLoad(benchmark::State& state) {
    MakeFileCanonical();
    ServiceCore core(ServiceCore::kCipherMode);
    for (auto _ : state) {
        core.LoadConfiguration();
    }
}

void BM_ConfigurationLoad_FileToRewrite(benchmark::State& state) {
    ServiceCore core(ServiceCore::kCipherMode);
    for (auto _ : state) {
        state.PauseTiming();
        MakeFileStale();
        state.ResumeTiming();
        core.LoadConfiguration();
    }
}

// Set-up of provider and key, and their release, without the configuration.
void BM_KeySetUpAndRelease(benchmark::State& state) {
    MakeFileCanonical();
    ServiceCore core(ServiceCore::kCipherMode);
    for (auto _ : state) {
        core.SetUpCipher();
        HLX::aes::CloseProvider(core.algorithmProvider);
        HLX::aes::DestroyKey(core.cipherKey);
        core.algorithmProvider = nullptr;
        core.cipherKey = nullptr;
    }
}

// What the buffer rules cost by themselves: the input copy, one result
// buffer and the copy out, with no cipher work (the floor under the exports).
void BM_BufferRulesOnly(benchmark::State& state) {
    std::vector<char> input = Payload(static_cast<std::size_t>(state.range(0)));
    std::vector<char> output(input.size());
    for (auto _ : state) {
        const HLX::ByteString copy =
            HLX::BytesFromBuffer(input.data(), static_cast<std::uint32_t>(input.size()));
        const HLX::ByteString result(copy.size(), '\0');
        auto outLength = static_cast<std::uint32_t>(output.size());
        HLX::DeliverResult(result, output.data(), &outLength);
        benchmark::DoNotOptimize(output.data());
    }
}

// The timing pause alone, to subtract from the *_FileToRewrite figures.
void BM_PauseResumeOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
    }
}

constexpr std::int64_t kSizes[] = {32, 4 << 10, 1 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t size : kSizes) {
        b->Arg(size);
    }
}

}  // namespace

BENCHMARK(BM_EncryptRMX)->Apply(Sizes);
BENCHMARK(BM_RawEvpEncrypt)->Apply(Sizes);
BENCHMARK(BM_DecryptRMX)->Apply(Sizes);
BENCHMARK(BM_RawEvpDecrypt)->Apply(Sizes);
BENCHMARK(BM_EncryptRMX_FileToRewrite)->Arg(32);
BENCHMARK(BM_ConfigurationLoad);
BENCHMARK(BM_ConfigurationLoad_FileToRewrite);
BENCHMARK(BM_KeySetUpAndRelease);
BENCHMARK(BM_BufferRulesOnly)->Apply(Sizes);
BENCHMARK(BM_PauseResumeOnly);

int main(int argc, char** argv) {
    // The exports rewrite the built-in configuration file: never the machine's.
    const char* isolated = std::getenv("HLX_PRIVATE_MOUNTS");
    if (isolated == nullptr || std::string(isolated) != "1") {
        std::fprintf(stderr,
                     "run inside a private mount: tests/support/private-config.sh <parent of %s> "
                     "%s\n",
                     HLX::settings::kConfigDir, argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
