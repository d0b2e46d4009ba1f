# Outside libraries, each as an imported target named lw::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LW_PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(LW_ZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LW_PST IMPORTED_TARGET libpst)
pkg_check_modules(LW_CURL IMPORTED_TARGET libcurl)
pkg_check_modules(LW_POPPLER IMPORTED_TARGET poppler-cpp)
# Line editing and history of the search prompt.
pkg_check_modules(LW_EDIT REQUIRED IMPORTED_TARGET libedit)
find_package(OpenSSL)
# Internationalised domain names in their ASCII form (the whois tool).
pkg_check_modules(LW_IDN2 REQUIRED IMPORTED_TARGET libidn2)
# Digests of the checksum tools (CRC-32, GOST R 34.11-94, MD4, SHA-2).
pkg_check_modules(LW_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
# HTML and XML documents read without their markup.
pkg_check_modules(LW_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# Word breaking, case folding and accents of every script (Unicode words).
pkg_check_modules(LW_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

add_library(lw::sqlite ALIAS SQLite::SQLite3)
add_library(lw::zlib ALIAS ZLIB::ZLIB)
add_library(lw::pq ALIAS PkgConfig::LW_PQ)
add_library(lw::zip ALIAS PkgConfig::LW_ZIP)
add_library(lw::edit ALIAS PkgConfig::LW_EDIT)
add_library(lw::gcrypt ALIAS PkgConfig::LW_GCRYPT)
add_library(lw::xml2 ALIAS PkgConfig::LW_XML2)
add_library(lw::icu ALIAS PkgConfig::LW_ICU)
if(TARGET PkgConfig::LW_PST)
  add_library(lw::pst ALIAS PkgConfig::LW_PST)
endif()
if(TARGET PkgConfig::LW_CURL)
  add_library(lw::curl ALIAS PkgConfig::LW_CURL)
endif()
if(TARGET PkgConfig::LW_POPPLER)
  add_library(lw::poppler ALIAS PkgConfig::LW_POPPLER)
endif()

if(LOOKWISE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LOOKWISE_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The desktop windows (app/ui/window).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# Libraries that only one feature uses are loaded at that feature's first
# use (lib/platform/LazyLibrary.h), not linked: a start that does not need
# them does not map them. Their code is compiled with their headers, and
# opens the file named by the library's SONAME, read here from the library
# the build would have linked, so the program loads the version its
# headers describe.
function(lookwise_soname var stem)
  foreach(file ${ARGN})
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "^${stem}\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
      if(rc EQUAL 0 AND dump MATCHES "SONAME +([^ \n]+)")
        set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "The SONAME of ${stem} cannot be read from: ${ARGN}")
endfunction()

lookwise_soname(LW_SONAME_PQ libpq ${LW_PQ_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_ZIP libzip ${LW_ZIP_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_XML2 libxml2 ${LW_XML2_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_EDIT libedit ${LW_EDIT_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_IDN2 libidn2 ${LW_IDN2_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_GCRYPT libgcrypt ${LW_GCRYPT_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_ICUUC libicuuc ${LW_ICU_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_ZLIB libz ${ZLIB_LIBRARIES})
lookwise_soname(LW_SONAME_PST libpst ${LW_PST_LINK_LIBRARIES})
lookwise_soname(LW_SONAME_CRYPTO libcrypto ${OPENSSL_CRYPTO_LIBRARY})

# Compiles `target` with the headers of the outside libraries given,
# without linking them.
function(lookwise_headers_only target)
  foreach(lib ${ARGN})
    target_include_directories(${target} SYSTEM PUBLIC $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PUBLIC $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
