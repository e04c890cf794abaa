# Sourced by the scripts: installs with apt-get whatever the build needs and
# this machine lacks. apt-get update runs only when something is missing.

hlx_packages=(
    cmake ninja-build ccache g++ clang libclang-rt-14-dev lld llvm binutils util-linux mount pkg-config python3
    googletest libgtest-dev libbenchmark-dev
    libssl-dev libcurl4-openssl-dev openssl  # openssl: the TLS tests make their certificates
    dpkg-dev fakeroot lintian  # the .deb packages: dpkg-shlibdeps, and their checks
    help2man man-db systemd  # shot-service's manual page, and the checks of it and its unit
    nlohmann-json3-dev
    libboost1.74-dev  # the shot service's front (Beast, Asio)
    libsqlite3-dev  # the shot service's store
    libcrypt-dev  # the shot service's read users: bcrypt with crypt_r
    zlib1g-dev  # the shot service's gzip-coded answers
    libpq-dev postgresql-15  # the store on PostgreSQL, and the private server its tests run
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    locales
    mono-mcs mono-runtime python3-pytest python3-setuptools python3-pip python3-wheel python3-venv  # the bindings
    unzip  # the Windows SDK zip's tests
    chromium  # the service page's test
    iproute2  # the page's pictures: the loopback of their private network
    nodejs  # Lighthouse on the service page, Redocly's lint of service/openapi.json (npm installs both into a build configured with HLX_NPM_TOOLS, as the linux preset is; Redocly needs Node.js 20.19 or later)
)

hlx_install_missing() {
    local missing=()
    local p
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    for p in "${hlx_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    # Debian's npm, unless the installed nodejs brings one of its own.
    command -v npm >/dev/null || missing+=(npm)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
    fi
    # Locales for the locale-independence tests: one with a decimal comma,
    # and a single-byte one whose letters reach above 0x7F. Each entry is the
    # line of /etc/locale.gen and the name `locale -a` lists.
    local wanted=("de_DE.UTF-8 UTF-8|de_DE.utf8" "de_DE ISO-8859-1|de_DE.iso88591")
    local entry line name generate=0
    for entry in "${wanted[@]}"; do
        line=${entry%|*}
        name=${entry#*|}
        if ! locale -a 2>/dev/null | grep -qix "$name"; then
            echo "== enabling the $line locale"
            $sudo sed -i "s/^# *$line\$/$line/" /etc/locale.gen
            grep -qx "$line" /etc/locale.gen || echo "$line" | $sudo tee -a /etc/locale.gen >/dev/null
            generate=1
        fi
    done
    if [ "$generate" = 1 ]; then
        $sudo locale-gen >/dev/null
    fi
}
