#!/usr/bin/env bash
# Prepares this machine for building and testing: machine packages (Wine, MinGW-w64 for i686 and
# x86_64, Xvfb, ...), then the static libraries the programs link, built for both Windows targets
# from Debian's source packages into a cache outside the repository. Idempotent: with everything in
# place it takes seconds.
#
# Result: $VEMO_DEPS_CACHE/deps-<host>.cmake names, for each host, the prefix that holds include/
# and lib/ (host: i686-w64-mingw32, x86_64-w64-mingw32).
set -euo pipefail

CACHE_ROOT=${VEMO_DEPS_CACHE:-/var/cache/vemo-deps}
# Raise when a build recipe below changes, so that the cache is built anew.
RECIPE=7
HOSTS=(i686-w64-mingw32 x86_64-w64-mingw32)
JOBS=$(nproc 2>/dev/null || echo 2)
step="start"

fail() { echo "setup: step '$step' failed: $*" >&2; exit 1; }
trap 'rc=$?; [ $rc -eq 0 ] || echo "setup: step '"'"'$step'"'"' failed (exit $rc); see the output above" >&2' EXIT
log() { echo "setup: $*"; }
safe() { echo "$1" | tr ':~+' '_..'; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# ---------------------------------------------------------------------------------------------
step="machine packages"
PACKAGES=(wine wine32:i386 wine64 xvfb xauth g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
          binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          binutils-mingw-w64-x86-64 cmake make ccache zip unzip imagemagick fonts-wqy-microhei libstb-dev
          googletest python3 python3-pytest dpkg-dev curl ca-certificates openssl locales qemu-user)

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

SRC_LIST=/etc/apt/sources.list.d/vemo-deb-src.sources
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  as_root dpkg --add-architecture i386
  need_update=1
fi
if [ ! -f "$SRC_LIST" ]; then
  log "adding deb-src entries beside the existing sources"
  # Mirror the binary entries of the system's own deb822 file as deb-src.
  main_src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$main_src" ]; then
    sed -e 's/^Types:.*/Types: deb-src/' "$main_src" | as_root tee "$SRC_LIST" >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee "${SRC_LIST%.sources}.list" >/dev/null
    as_root touch "$SRC_LIST"
  fi
  need_update=1
fi
if [ -n "$(missing_packages)" ] || [ $need_update -eq 1 ]; then
  log "apt-get update"
  as_root apt-get update -qq >/dev/null || fail "apt-get update"
fi
missing=$(missing_packages | tr '\n' ' ')
if [ -n "$missing" ]; then
  log "installing: $missing"
  apt_log=$(mktemp)
  if ! DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends $missing >"$apt_log" 2>&1; then
    tail -n 30 "$apt_log" >&2; fail "apt-get install $missing"
  fi
  rm -f "$apt_log"
fi
for HOST in "${HOSTS[@]}"; do
  command -v ${HOST}-g++-posix >/dev/null || fail "${HOST}-g++-posix not found after install"
done
command -v wine >/dev/null || fail "wine not found after install"
[ -x /usr/lib/wine/wine64 ] || fail "/usr/lib/wine/wine64 not found after install"

# ---------------------------------------------------------------------------------------------
# Dependencies from Debian source packages.
step="dependency versions"
SRC_PACKAGES=(zlib openssl curl libjsoncpp pugixml)

# Versions of a source package, newest first.
source_versions() {
  local all v out=() i j t
  all=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Package: /{p=$2} /^Version: /{ if (p=="'"$1"'") print $2 }' | sort -u)
  for v in $all; do out+=("$v"); done
  for ((i = 0; i < ${#out[@]}; i++)); do
    for ((j = i + 1; j < ${#out[@]}; j++)); do
      if dpkg --compare-versions "${out[j]}" gt "${out[i]}"; then t=${out[i]}; out[i]=${out[j]}; out[j]=$t; fi
    done
  done
  printf '%s\n' "${out[@]}"
}

mkdir -p "$CACHE_ROOT/src" || fail "cannot create $CACHE_ROOT"
# One set-up at a time: runs side by side would wipe each other's work copies and prefixes.
exec 9>"$CACHE_ROOT/.setup.lock"
flock 9 || fail "cannot lock $CACHE_ROOT/.setup.lock"

# Picks the version of a source package: one already built in the cache, else the newest that the
# mirror still serves (some security-suite versions answer 404).
declare -A VERSION
declare -A SRCDIR
fetch_source() {
  local name=$1 v
  local versions
  versions=$(source_versions "$name")
  [ -n "$versions" ] || fail "no source package '$name' (is the deb-src entry in place?)"
  for v in $versions; do
    local built=1 host
    for host in "${HOSTS[@]}"; do
      [ -f "$CACHE_ROOT/pkg/r$RECIPE/$host/$name-$(safe "$v")/.built" ] || built=0
    done
    if [ $built -eq 1 ]; then VERSION[$name]=$v; return 0; fi
  done
  for v in $versions; do
    local dir="$CACHE_ROOT/src/$name-$(safe "$v")"
    if [ -f "$dir/.unpacked" ]; then VERSION[$name]=$v; SRCDIR[$name]=$dir/tree; return 0; fi
    log "fetching source $name=$v"
    rm -rf "$dir"; mkdir -p "$dir"
    if (cd "$dir" && apt-get source -qq --download-only "$name=$v" >/dev/null 2>&1); then
      local dsc
      dsc=$(ls "$dir"/*.dsc | head -n1)
      (cd "$dir" && dpkg-source --no-check -x "$dsc" tree >/dev/null) || fail "unpacking $name=$v"
      touch "$dir/.unpacked"
      VERSION[$name]=$v; SRCDIR[$name]=$dir/tree
      return 0
    fi
    log "source $name=$v not available, trying an older version"
    rm -rf "$dir"
  done
  fail "no version of source package '$name' could be downloaded"
}

for p in "${SRC_PACKAGES[@]}"; do fetch_source "$p"; done
GTEST_VERSION=$(dpkg-query -W -f='${Version}' googletest)

# The install prefix of a package for the current $HOST.
pkg_prefix() { echo "$CACHE_ROOT/pkg/r$RECIPE/$HOST/$1-$(safe "${VERSION[$1]}")"; }
need_build() { [ ! -f "$(pkg_prefix "$1")/.built" ]; }

# Make sure the source exists when a build is needed (the version was chosen from the cache).
ensure_source() {
  local name=$1 v=${VERSION[$1]}
  [ -n "${SRCDIR[$name]:-}" ] && return 0
  local dir="$CACHE_ROOT/src/$name-$(safe "$v")"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq --download-only "$name=$v" >/dev/null 2>&1) || fail "download $name=$v"
    (cd "$dir" && dpkg-source --no-check -x "$(ls *.dsc | head -n1)" tree >/dev/null) || fail "unpack $name=$v"
    touch "$dir/.unpacked"
  fi
  SRCDIR[$name]=$dir/tree
}

# Fresh copy of a source tree to build in, so the unpacked source stays clean.
work_copy() {
  local name=$1 w="$CACHE_ROOT/build/$HOST/$1-$(safe "${VERSION[$1]}")"
  rm -rf "$w"; mkdir -p "$(dirname "$w")"; cp -a "${SRCDIR[$name]}" "$w"; echo "$w"
}

# Compilers and flags of the current $HOST.
use_host() {
  HOST=$1
  export CC=${HOST}-gcc-posix CXX=${HOST}-g++-posix AR=${HOST}-ar RANLIB=${HOST}-ranlib
  # The C libraries are built for size: sections the programs do not reach are dropped at link
  # time. On i686 no C frame ever carries a C++ exception, so their DWARF unwind tables (a fifth of
  # the updater) are left out; x86_64 keeps its unwind data, which Windows itself needs there.
  C_SIZE_FLAGS="-Os -ffunction-sections -fdata-sections"
  [ "$HOST" = i686-w64-mingw32 ] && C_SIZE_FLAGS+=" -fno-asynchronous-unwind-tables -fno-unwind-tables"
  return 0
}

# Runs a build function with its output in a log; on failure shows the log's end and stops.
build_logged() {
  local name=$1 fn=$2 logf="$CACHE_ROOT/build/$HOST/$1.log" rc
  mkdir -p "$CACHE_ROOT/build/$HOST"
  set +e
  ( set -e; "$fn" ) >"$logf" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    tail -n 40 "$logf" >&2
    fail "building $name for $HOST (exit $rc; whole log: $logf)"
  fi
  touch "$(pkg_prefix "$name")/.built"
}

# --- zlib and minizip ---------------------------------------------------------------------------
build_zlib() {
  local w pre f objs=()
  w=$(work_copy zlib); pre=$(pkg_prefix zlib); rm -rf "$pre"
  mkdir -p "$pre/lib" "$pre/include/minizip"
  cd "$w"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $CC $C_SIZE_FLAGS -c $f.c -o $f.o
    objs+=($f.o)
  done
  $AR rcs "$pre/lib/libz.a" "${objs[@]}"
  cp zlib.h zconf.h "$pre/include/"
  # minizip, with its Win32 wide-path file functions and the traditional encryption left on.
  cd contrib/minizip
  # unzip.c defines NOUNCRYPT itself, which leaves the traditional decryption out; the skin
  # archives are encrypted, so it goes.
  sed -i 's|^\( *\)#define NOUNCRYPT$|\1/* decryption kept on */|' unzip.c
  if grep -q '#define NOUNCRYPT' unzip.c; then echo "unzip.c still leaves decryption out"; return 1; fi
  objs=()
  for f in unzip zip ioapi iowin32; do
    $CC $C_SIZE_FLAGS -I"$w" -c $f.c -o $f.o
    objs+=($f.o)
  done
  $AR rcs "$pre/lib/libminizip.a" "${objs[@]}"
  cp unzip.h zip.h ioapi.h iowin32.h crypt.h "$pre/include/minizip/"
}

# What HTTPS downloads need of OpenSSL and no more: TLS 1.2 and 1.3 with certificate checks
# (RSA, EC, X25519, DH; AES, ChaCha20-Poly1305; SHA-1/2/3). Everything else is left out: old
# protocols (SSL 3, TLS 1.0/1.1, DTLS), engines and loadable modules, legacy and national ciphers,
# CMS/TS/CMP/OCSP/CT, error strings. That keeps the updater within its size.
OPENSSL_LEAVE_OUT=(no-shared no-tests no-engine no-dso no-comp no-legacy no-deprecated no-autoload-config
  no-ui-console no-async no-err no-filenames no-cached-fetch no-uplink
  no-ssl3 no-tls1 no-tls1_1 no-dtls no-dgram no-sctp no-srtp no-srp no-psk no-gost
  no-cms no-ts no-cmp no-ocsp no-ct no-rfc3779 no-multiblock
  no-idea no-seed no-bf no-cast no-camellia no-aria no-rc2 no-rc4 no-rc5 no-des no-md4 no-mdc2
  no-rmd160 no-whirlpool no-blake2 no-sm2 no-sm3 no-sm4 no-siphash no-scrypt no-siv no-ocb no-cmac
  no-ec2m no-dsa)

build_openssl() {
  local w pre target programs asm
  w=$(work_copy openssl); pre=$(pkg_prefix openssl); rm -rf "$pre"
  cd "$w"
  unset CC CXX AR RANLIB
  # The run-time paths compiled into the library (openssl.cnf, engines, modules) are Windows paths
  # only administrators can write to, not this Unix prefix, which on Windows would be a folder
  # below the drive root that any user may create and fill with a configuration of their own.
  if [ "$HOST" = i686-w64-mingw32 ]; then
    target=mingw; programs="C:/Program Files (x86)"
    # The 32-bit assembler modules do not assemble for this COFF target.
    asm=no-asm
  else
    target=mingw64; programs="C:/Program Files"; asm=""
  fi
  local run_dirs=("OPENSSLDIR=$programs/Common Files/SSL"
                  "ENGINESDIR=$programs/OpenSSL/lib/engines-3"
                  "MODULESDIR=$programs/OpenSSL/lib/ossl-modules")
  configure_openssl() {
    ./Configure $target --cross-compile-prefix=${HOST}- "${OPENSSL_LEAVE_OUT[@]}" $asm \
      --prefix="$pre" --openssldir="$pre/ssl" --libdir=lib $C_SIZE_FLAGS
  }
  configure_openssl
  if ! make -j"$JOBS" build_libs "${run_dirs[@]}"; then
    [ -z "$asm" ] || return 1
    echo "setup: OpenSSL's assembler modules did not build for $HOST; building without them"
    make clean >/dev/null 2>&1 || true
    asm=no-asm
    configure_openssl
    make -j"$JOBS" build_libs "${run_dirs[@]}"
  fi
  make install_dev "${run_dirs[@]}"
  strings libcrypto.a | grep -c "$programs/Common Files/SSL" >/dev/null \
    || { echo "OPENSSLDIR was not compiled in as a Windows path"; return 1; }
  echo "${asm:-asm}" > "$pre/assembler.txt"
}

build_curl() {
  local w pre zpre spre
  w=$(work_copy curl); pre=$(pkg_prefix curl); rm -rf "$pre"
  zpre=$(pkg_prefix zlib); spre=$(pkg_prefix openssl)
  cd "$w"
  [ -x configure ] || autoreconf -fi
  # HTTP and HTTPS downloads only: no other protocol, no cookies, no authentication schemes, no
  # verbose texts (the programs have no console to show them on).
  CFLAGS="$C_SIZE_FLAGS" CPPFLAGS="-I$zpre/include" LDFLAGS="-L$zpre/lib" LIBS="-lcrypt32 -lws2_32 -lbcrypt" \
  ./configure --host=$HOST --prefix="$pre" --disable-shared --enable-static \
    --with-openssl="$spre" --with-zlib="$zpre" \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp \
    --disable-pop3 --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-ftp \
    --disable-file --disable-smb --disable-manual --without-libpsl --without-brotli --without-zstd \
    --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 --without-ca-bundle \
    --without-ca-path --disable-ntlm --disable-ntlm-wb --disable-cookies --disable-alt-svc --disable-hsts \
    --disable-mime --disable-netrc --disable-doh --disable-verbose --disable-progress-meter \
    --disable-unix-sockets --disable-headers-api --disable-get-easy-options
  # libcurl's configure quietly leaves zlib out when it cannot link it; we want it in.
  grep -q '^#define HAVE_LIBZ 1' lib/curl_config.h || { echo "libcurl configured without zlib"; return 1; }
  make -j"$JOBS" -C lib
  make -C lib install
  make -C include install
}

build_jsoncpp() {
  local w pre f o objs=()
  w=$(work_copy libjsoncpp); pre=$(pkg_prefix libjsoncpp); rm -rf "$pre"
  cd "$w"; mkdir -p "$pre/lib" "$pre/include"
  for f in src/lib_json/*.cpp; do
    o=$(basename "$f" .cpp).o
    $CXX -std=c++17 -Os -ffunction-sections -fdata-sections -Iinclude -c "$f" -o "$o"
    objs+=("$o")
  done
  $AR rcs "$pre/lib/libjsoncpp.a" "${objs[@]}"
  cp -r include/json "$pre/include/"
}

build_pugixml() {
  local w pre
  w=$(work_copy pugixml); pre=$(pkg_prefix pugixml); rm -rf "$pre"
  cd "$w"; mkdir -p "$pre/lib" "$pre/include"
  # Wide-character mode: the UI kit reads its XML as UTF-16 like the rest of the programs' text.
  # No XPath: the kit only walks elements and attributes.
  sed -i 's|^// *#define PUGIXML_WCHAR_MODE|#define PUGIXML_WCHAR_MODE|; s|^// *#define PUGIXML_NO_XPATH|#define PUGIXML_NO_XPATH|' \
    src/pugiconfig.hpp
  grep -q '^#define PUGIXML_WCHAR_MODE' src/pugiconfig.hpp
  grep -q '^#define PUGIXML_NO_XPATH' src/pugiconfig.hpp
  $CXX -std=c++17 -Os -ffunction-sections -fdata-sections -c src/pugixml.cpp -o pugixml.o
  $AR rcs "$pre/lib/libpugixml.a" pugixml.o
  cp src/pugixml.hpp src/pugiconfig.hpp "$pre/include/"
}

build_googletest() {
  local pre g=/usr/src/googletest/googletest m=/usr/src/googletest/googlemock
  pre=$(pkg_prefix googletest); rm -rf "$pre"; mkdir -p "$pre/lib" "$pre/include"
  [ -d "$g" ] || { echo "GoogleTest sources not found in /usr/src/googletest"; return 1; }
  mkdir -p "$CACHE_ROOT/build/googletest"; cd "$CACHE_ROOT/build/googletest"
  $CXX -std=c++17 -O2 -I"$g/include" -I"$g" -c "$g/src/gtest-all.cc" -o gtest-all.o
  $CXX -std=c++17 -O2 -I"$g/include" -c "$g/src/gtest_main.cc" -o gtest_main.o
  $CXX -std=c++17 -O2 -I"$g/include" -I"$m/include" -I"$m" -c "$m/src/gmock-all.cc" -o gmock-all.o
  $AR rcs "$pre/lib/libgtest.a" gtest-all.o
  $AR rcs "$pre/lib/libgtest_main.a" gtest_main.o
  $AR rcs "$pre/lib/libgmock.a" gmock-all.o
  cp -r "$g/include/gtest" "$m/include/gmock" "$pre/include/"
}

VERSION[googletest]=$GTEST_VERSION
for host in "${HOSTS[@]}"; do
  use_host "$host"
  for p in zlib openssl curl libjsoncpp pugixml googletest; do
    step="$p for $HOST"
    if need_build "$p"; then
      [ "$p" = googletest ] || ensure_source "$p"
      log "building $p ${VERSION[$p]} for $HOST"
      fn=build_$p; [ "$p" = libjsoncpp ] && fn=build_jsoncpp
      build_logged "$p" "$fn"
    fi
  done
done

# --- one prefix per host for the build ----------------------------------------------------------
key=""
for p in zlib openssl curl libjsoncpp pugixml googletest; do key+="_${p}-${VERSION[$p]}"; done
key=$(echo "$key" | tr ':~+' '...')
for host in "${HOSTS[@]}"; do
  use_host "$host"
  step="combined prefix for $HOST"
  combined="$CACHE_ROOT/$HOST-r${RECIPE}${key}"
  if [ ! -f "$combined/.built" ]; then
    log "assembling $combined"
    rm -rf "$combined"; mkdir -p "$combined/include" "$combined/lib"
    for p in zlib openssl curl libjsoncpp pugixml googletest; do
      cp -a "$(pkg_prefix "$p")"/include/. "$combined/include/"
      cp -a "$(pkg_prefix "$p")"/lib/. "$combined/lib/"
    done
    cp "$(pkg_prefix openssl)/assembler.txt" "$combined/openssl-assembler.txt"
    touch "$combined/.built"
  fi
  printf 'set(VEMO_DEPS_PREFIX_FROM_SETUP "%s")\n' "$combined" > "$CACHE_ROOT/deps-$HOST.cmake"
  log "dependencies for $HOST ready in $combined (OpenSSL: $(cat "$combined/openssl-assembler.txt"))"
done
step="done"
