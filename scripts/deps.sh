# Sourced by run.sh and test.sh: installs with apt-get what the build needs and
# is missing, and says what it installs. As root it runs apt-get itself, as
# another user through sudo; where there is no sudo it prints the line to run
# as root. Answers non-zero, with the reason on standard error, when the
# packages are not there afterwards; the caller then stops.
zandrel_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo > /dev/null 2>&1; then
            echo "Missing packages: ${missing[*]}" >&2
            echo "There is no sudo here; install them as root with:" >&2
            echo "    $line" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    if ! "${sudo[@]}" apt-get update -qq \
        || ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        echo "Could not install: ${missing[*]}; install them as root with:" >&2
        echo "    $line" >&2
        return 1
    fi
}

# What building and running the program needs.
ZANDREL_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config python3
    libexiv2-dev libtinyxml-dev unixodbc-dev unixodbc
    libjpeg62-turbo-dev libpng-dev libtiff-dev libopenjp2-7-dev zlib1g-dev
    qt6-base-dev qt6-svg-dev
    qt6-translations-l10n
)
# What the tests add: the test framework, the independent readers they
# compare our files with, clang with libFuzzer for fuzz/run.sh, and the
# formatter and the brace check that keep the house style.
ZANDREL_TEST_PACKAGES=(
    libgtest-dev googletest locales
    exiv2 libimage-exiftool-perl
    libsqliteodbc python3-xlrd libreoffice-calc-nogui
    gdb file e2fsprogs libxml2-utils desktop-file-utils libtiff-tools
    fonts-dejavu-core
    clang libclang-rt-14-dev clang-format-14 clang-tidy-14
)
