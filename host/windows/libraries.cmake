# The libraries of the Windows build that Debian ships only for Linux, built here from sources
# that the install step brings (none of them is committed):
#   the brotli decoder    from Debian's brotli source package (tools/fetch-brotli-source.sh)
#   JSON for Modern C++   the header-only library of nlohmann-json3-dev
#   GoogleTest            the sources of Debian's googletest package (with the tests only)
# and the WebView2 SDK's headers and loader (tools/fetch-webview2-sdk.sh).
set(VELM_BROTLI_SOURCE ${VELM_REPO_ROOT}/build/brotli-source/c CACHE PATH "brotli's C sources")
set(VELM_WEBVIEW2_SDK ${VELM_REPO_ROOT}/build/webview2-sdk/native CACHE PATH "The WebView2 SDK's native folder")
if(NOT EXISTS ${VELM_BROTLI_SOURCE}/dec/decode.c)
  message(FATAL_ERROR "${VELM_BROTLI_SOURCE} is missing: make deps brings it")
endif()

file(GLOB velm_brotli_sources ${VELM_BROTLI_SOURCE}/common/*.c ${VELM_BROTLI_SOURCE}/dec/*.c)
add_library(velm_brotli_decoder STATIC ${velm_brotli_sources})
target_include_directories(velm_brotli_decoder SYSTEM PUBLIC ${VELM_BROTLI_SOURCE}/include)
# Someone else's code: built as it is, without our warnings.
set_target_properties(velm_brotli_decoder PROPERTIES COMPILE_OPTIONS "-w")

# The JSON headers are plain C++; the cross compiler sees them alone, not the rest of the Linux
# headers beside them.
set(velm_json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${velm_json_include})
file(CREATE_LINK /usr/include/nlohmann ${velm_json_include}/nlohmann SYMBOLIC)
include_directories(SYSTEM ${velm_json_include})

# The SDK's header includes "EventToken.h", which mingw-w64 ships as <eventtoken.h>. Without the
# SDK (a machine without dotnet) the editor's executable is not built; the rest is.
if(EXISTS ${VELM_WEBVIEW2_SDK}/include/WebView2.h)
  set(VELM_HAVE_WEBVIEW2_SDK ON)
  set(velm_webview2_shims ${CMAKE_BINARY_DIR}/webview2-shims)
  file(CONFIGURE OUTPUT ${velm_webview2_shims}/EventToken.h CONTENT "#include <eventtoken.h>\n")
  add_library(velm_webview2_sdk INTERFACE)
  target_include_directories(velm_webview2_sdk SYSTEM INTERFACE ${VELM_WEBVIEW2_SDK}/include ${velm_webview2_shims})
else()
  set(VELM_HAVE_WEBVIEW2_SDK OFF)
  message(STATUS "No WebView2 SDK in ${VELM_WEBVIEW2_SDK}: the Windows editor is not built (make deps fetches it)")
endif()

if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(library gtest gtest_main gmock gmock_main)
    set_target_properties(${library} PROPERTIES COMPILE_OPTIONS "-w")
  endforeach()
endif()
