# Checks a built plug-in's PE headers, export table and import table (cmake -P; run by ctest in the Windows
# build). Arguments: -DOBJDUMP=<mingw objdump> -DFILE=<the .fxt> -DNAME=<expected export-table name>.
# Prints one line per fault and fails when there is any.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP FILE NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "brenvar_pe_check: -D${var}=... is missing")
  endif()
endforeach()

set(allowed_exports
    FinaleExtensionEnumerate FinaleExtensionEnumerate_UTF16 FinaleExtensionGetMenuStatus FinaleExtensionInit
    FinaleExtensionInvoke FinaleExtensionTerminate FinaleExtensionVersion)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brenvar_pe_check: ${OBJDUMP} -p ${FILE} failed (${rc}): ${errors}")
endif()

set(faults 0)
macro(fault text)
  message("fault: ${text}")
  math(EXPR faults "${faults} + 1")
endmacro()

# A 64-bit (PE32+) x86-64 DLL.
if(NOT dump MATCHES "file format pei-x86-64")
  fault("not an x86-64 PE image")
endif()
if(NOT dump MATCHES "\nMagic[ \t]+020b")
  fault("not PE32+ (optional header magic is not 020b)")
endif()
if(NOT dump MATCHES "\nCharacteristics[^\n]*\n(\t[^\n]*\n)*\tDLL\n")
  fault("the DLL characteristic is not set")
endif()

# The name the export table gives the library.
if(dump MATCHES "\nName[ \t]+[0-9a-fA-F]+ ([^\n]*)\n")
  if(NOT CMAKE_MATCH_1 STREQUAL NAME)
    fault("export table names the library '${CMAKE_MATCH_1}', not '${NAME}'")
  endif()
else()
  fault("no export table")
endif()

# Exports: the lines "\t[   n] Name" of the name pointer table, up to the blank line behind it.
set(exports "")
if(dump MATCHES "\\[Ordinal/Name Pointer\\] Table\n((\t\\[[^\n]*\n)*)")
  # Brackets would confuse CMake's lists, so the rows become names before they become a list.
  string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exports "${CMAKE_MATCH_1}")
  list(FILTER exports EXCLUDE REGEX "^$")
endif()
foreach(export ${exports})
  if(NOT export IN_LIST allowed_exports)
    fault("unexpected export ${export}")
  endif()
endforeach()
foreach(export ${allowed_exports})
  if(NOT export IN_LIST exports)
    fault("missing export ${export}")
  endif()
endforeach()

# Imports: only the system's DLLs (the kernel and the C runtime, msvcrt or the UCRT).
string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${dump}")
set(imports "")
foreach(row ${rows})
  string(SUBSTRING "${row}" 10 -1 dll)
  string(STRIP "${dll}" dll)
  list(APPEND imports ${dll})
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "^(kernel32\\.dll|msvcrt\\.dll|ucrtbase\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
    fault("unexpected import ${dll}")
  endif()
endforeach()

list(LENGTH exports export_count)
message("${FILE}: ${export_count} exports; imports ${imports}")
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} faults")
endif()
