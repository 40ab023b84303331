# Turns LAUNCHER_UPDATE_KEY (an RSA public key in PEM, 2048 to 4096 bits) into
# the PUBLICKEYBLOB CryptoAPI imports, written as a C array into
# ${UPDATE_KEY_HEADER}. Without a key the array is empty and the launcher
# trusts its version file as it is.
set(LAUNCHER_UPDATE_KEY "" CACHE FILEPATH
    "RSA public key (PEM) that must sign the version file; empty: no signature needed")
set(UPDATE_KEY_HEADER ${CMAKE_BINARY_DIR}/generated/update_key.h)
set(LAUNCHER_UPDATE_KEY_FINGERPRINT "")

function(hex_to_c_bytes hex out)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# "0A0B0C" -> "0C0B0A": CryptoAPI keeps numbers least significant byte first.
function(reverse_hex hex out)
  string(LENGTH "${hex}" length)
  set(reversed "")
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    string(PREPEND reversed "${byte}")
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${reversed}" PARENT_SCOPE)
endfunction()

function(le32_hex value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" hex "${hex}")
  string(LENGTH "${hex}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  reverse_hex("${zeros}${hex}" le)
  set(${out} "${le}" PARENT_SCOPE)
endfunction()

set(blob_hex "")
set(bits 0)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
if(LAUNCHER_UPDATE_KEY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LAUNCHER_UPDATE_KEY})
  file(READ ${LAUNCHER_UPDATE_KEY} pem)
  if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----")
    message(FATAL_ERROR "LAUNCHER_UPDATE_KEY: ${LAUNCHER_UPDATE_KEY} is no PEM public key "
                        "(-----BEGIN PUBLIC KEY-----, as openssl pkey -pubout writes it)")
  endif()
  find_program(OPENSSL openssl REQUIRED)
  execute_process(COMMAND ${OPENSSL} rsa -pubin -in ${LAUNCHER_UPDATE_KEY} -noout -modulus
                  OUTPUT_VARIABLE modulus RESULT_VARIABLE failed ERROR_QUIET)
  execute_process(COMMAND ${OPENSSL} rsa -pubin -in ${LAUNCHER_UPDATE_KEY} -noout -text
                  OUTPUT_VARIABLE text ERROR_QUIET)
  execute_process(COMMAND ${OPENSSL} pkey -pubin -in ${LAUNCHER_UPDATE_KEY} -outform DER
                          -out ${CMAKE_BINARY_DIR}/generated/update_key.der ERROR_QUIET)
  if(failed OR NOT modulus MATCHES "Modulus=([0-9A-F]+)")
    message(FATAL_ERROR "LAUNCHER_UPDATE_KEY: ${LAUNCHER_UPDATE_KEY} is not an RSA public key")
  endif()
  set(modulus_hex ${CMAKE_MATCH_1})
  string(LENGTH "${modulus_hex}" digits)
  math(EXPR bits "${digits} * 4")
  math(EXPR whole_bytes "${bits} % 8")
  if(bits LESS 2048 OR bits GREATER 4096 OR NOT whole_bytes EQUAL 0)
    message(FATAL_ERROR "LAUNCHER_UPDATE_KEY: a ${bits}-bit key; 2048 to 4096 bits are taken")
  endif()
  if(NOT text MATCHES "Exponent: ([0-9]+)")
    message(FATAL_ERROR "LAUNCHER_UPDATE_KEY: no public exponent in ${LAUNCHER_UPDATE_KEY}")
  endif()
  set(exponent ${CMAKE_MATCH_1})
  file(SHA256 ${CMAKE_BINARY_DIR}/generated/update_key.der LAUNCHER_UPDATE_KEY_FINGERPRINT)
  le32_hex(${bits} bits_le)
  le32_hex(${exponent} exponent_le)
  reverse_hex("${modulus_hex}" modulus_le)
  # BLOBHEADER (PUBLICKEYBLOB, version 2, CALG_RSA_SIGN), RSAPUBKEY ("RSA1",
  # bit length, exponent), then the modulus.
  set(blob_hex "060200000024000052534131${bits_le}${exponent_le}${modulus_le}")
endif()

hex_to_c_bytes("${blob_hex}" blob_bytes)
if(NOT blob_bytes)
  set(blob_bytes "0")
endif()
file(CONFIGURE OUTPUT ${UPDATE_KEY_HEADER} CONTENT
"// Generated from LAUNCHER_UPDATE_KEY by the build; do not edit.
#pragma once
static const unsigned char kUpdateKeyBlobBytes[] = {${blob_bytes}};
static const unsigned kUpdateKeyBits = ${bits};
static const unsigned kUpdateKeyBlobBytesUsed = ${bits} == 0 ? 0u : sizeof kUpdateKeyBlobBytes;
")
