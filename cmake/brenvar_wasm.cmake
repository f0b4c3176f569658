# The wasm preset's libraries: zlib, libzip and pugixml built by scripts/wasm-deps from Debian's source
# packages into BRENVAR_WASM_DEPS/prefix (run here when it is not complete yet), with the header-only CLI11
# and nlohmann-json beside them; every find looks there and in emscripten's own system root only.
set(BRENVAR_WASM_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "The folder of the WebAssembly builds of the libraries")
set(brenvar_wasm_prefix ${BRENVAR_WASM_DEPS}/prefix)
if(NOT EXISTS ${brenvar_wasm_prefix}/.complete)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/wasm-deps ${BRENVAR_WASM_DEPS} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/wasm-deps failed (its log: ${BRENVAR_WASM_DEPS}/wasm-deps.log)")
  endif()
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${brenvar_wasm_prefix})
list(APPEND CMAKE_PREFIX_PATH ${brenvar_wasm_prefix})
set(ENV{PKG_CONFIG_LIBDIR} ${brenvar_wasm_prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)  # libzip with the zlib under it

# C++ exceptions are caught (the program's readers and its command line throw and catch them); emscripten
# leaves catching off unless asked. WebAssembly's own exception handling (every browser since 2021): with
# emscripten's JavaScript emulation each call that may throw inside a try goes out through a JavaScript
# trampoline, which cost the page half its time on a large score (docs/performance.md).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# emscripten's optimiser, run at link time, needs Debian's packaged acorn, which Node finds only on NODE_PATH.
find_path(BRENVAR_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${BRENVAR_NODE_MODULES}:$ENV{NODE_PATH}")
