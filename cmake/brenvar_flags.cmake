# Compiler flags, each behind the compiler that understands it, so that MSVC builds the same files.

# MSVC: every target on the static C runtime, the one the plug-in needs; a library built against another
# runtime does not link into it.
set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")

# Warnings for every target of the project.
function(brenvar_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  if(BRENVAR_WERROR)
    if(MSVC)
      target_compile_options(${target} PRIVATE /WX)
    else()
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(BRENVAR_SANITIZE)
    if(MSVC)
      target_compile_options(${target} PRIVATE /fsanitize=address)
    else()
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  endif()
  if(BRENVAR_FUZZ)
    # Coverage counters on everything but the harness (cmake/fuzz_coverage_ignorelist.txt); the
    # sanitizers on everything.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/cmake/fuzz_coverage_ignorelist.txt
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Code that runs inside the host's process: no thread-safe statics (no locks, nothing left after unload).
function(brenvar_plugin_flags target)
  brenvar_warnings(${target})
  if(MSVC)
    target_compile_options(${target} PRIVATE /Zc:threadSafeInit- /EHsc)
  else()
    target_compile_options(${target} PUBLIC -fno-threadsafe-statics)
  endif()
endfunction()

# A Windows binary that must load on a machine with nothing but the system's DLLs.
function(brenvar_static_runtime target)
  if(MSVC)
    set_property(TARGET ${target} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  elseif(MINGW)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
