# Sourced by the scripts: installs with apt-get whatever the build needs and
# this machine lacks. apt-get update runs only when something is missing.

hlx_packages=(
    cmake ninja-build g++ clang lld llvm binutils util-linux mount pkg-config python3
    googletest libgtest-dev libbenchmark-dev
    libssl-dev libcurl4-openssl-dev
    libcpp-httplib-dev nlohmann-json3-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    locales
    mono-mcs mono-runtime python3-pytest python3-setuptools python3-pip  # the bindings
    chromium  # the receiver page's test
)

hlx_install_missing() {
    local missing=()
    local p
    for p in "${hlx_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
    fi
    # A locale with a decimal comma, for the locale-independence tests.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        echo "== generating the de_DE.UTF-8 locale"
        $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
        $sudo locale-gen >/dev/null
    fi
}
