# The wasm preset's toolchain: emscripten's own CMake platform file (what emcmake passes), found through
# em-config, so that the preset works wherever emscripten is installed.
find_program(BRENVAR_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${BRENVAR_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE brenvar_emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${brenvar_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
