# Static Qt (qtbase) for Windows, from Debian's qt6-base source. Its version is the installed
# host tools' (moc, rcc and uic must match the source); its cache key adds its options, so
# changed options build anew.

# Only Core, Gui, Widgets and the Windows platform plugin, and in them nothing the programs do not
# use: the build of the static Qt is the longest step of CI, and its time goes by the number of
# files (mostly parsing headers; the optimisation level hardly counts). OpenGL needs INPUT_opengl=no
# as well, or dynamic OpenGL stays on; direct2d stays (the DirectWrite font database needs it).
# HarfBuzz, the time zones and the file dialog's models stay: text, dates and files are used.
qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF
  # JPEG (its own libjpeg) and GIF: the formats of questions' pictures, with PNG and BMP
  -DFEATURE_jpeg=ON -DFEATURE_system_jpeg=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_direct2d1_1=OFF -DFEATURE_androiddeployqt=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
  # Windows draws text with its own font engines; FreeType would serve only an engine chosen
  # by hand and the offscreen platform
  -DFEATURE_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  # widgets, dialogs and documents no window has
  -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF -DFEATURE_dial=OFF
  -DFEATURE_lcdnumber=OFF -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_toolbox=OFF
  -DFEATURE_splashscreen=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF -DFEATURE_columnview=OFF
  -DFEATURE_syntaxhighlighter=OFF -DFEATURE_undoview=OFF -DFEATURE_undogroup=OFF
  -DFEATURE_undostack=OFF -DFEATURE_undocommand=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF
  -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF -DFEATURE_mimetype=OFF
  -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
  -DFEATURE_islamiccivilcalendar=OFF -DFEATURE_jalalicalendar=OFF
)

qt_setup() {
  [ -z "${qt_prefix:-}" ] || return 0
  qt_version=$(installed_version qt6-base-dev-tools)
  qt_prefix="$cache/qtbase-$qt_version-$host-static-$(options_key "${qt_options[@]}")"
}

# Debian's qtbase source leaves out the Wintab headers the Windows platform plugin includes.
# Wine's development package has them (LGPL); its wintab.h expects Wine's calling-convention
# and A/W naming macros, which wintab.h beside this file supplies before including it.
provide_wintab() {  # qt source folder
  local dest="$1/src/3rdparty/wintab"
  if [ ! -f "$dest/wine-wintab.h" ] || [ ! -f "$dest/pktdef.h" ]; then
    local tmp
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get download -qq libwine-dev >&2 && dpkg-deb -x libwine-dev_*.deb x)
    mkdir -p "$dest"
    cp "$(find "$tmp/x" -name pktdef.h | head -n1)" "$dest/pktdef.h"
    cp "$(find "$tmp/x" -name wintab.h | head -n1)" "$dest/wine-wintab.h"
    rm -rf "$tmp"
  fi
  cp "$parts/lib/wintab.h" "$dest/wintab.h"
}

qt_build() {
  local src dir="$cache/build/qtbase-$qt_version"
  src=$(fetch_source qt6-base "$qt_version")
  provide_wintab "$src"
  rm -rf "$dir"
  mkdir -p "$dir"
  log "building static Qt $qt_version for Windows (the long step; log in $dir/build.log)"
  logged "$dir/configure.log" "Qt configure" cmake -S "$src" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_options[@]}"
  logged "$dir/build.log" "Qt build" ninja -C "$dir" -j"$jobs"
  logged "$dir/install.log" "Qt install" ninja -C "$dir" install
  rm -rf "$dir"
}

qt_need() {
  qt_setup
  cached_build qtbase "$qt_prefix" qt_build lib/libQt6Widgets.a
}
