# Service settings are build constants. The default preset is the demo
# configuration (stand-in hosts under a reserved test domain); the release
# preset must supply every value and refuses to configure otherwise.

option(ORV_RELEASE "Release configuration: every service setting must be given" OFF)
option(ORV_TRUST_STANDIN_CA "Trust the stand-in's test CA generated in this build" ON)

set(ORV_AUTH_BASE_URL "" CACHE STRING "HTTPS base URL of the authentication host")
set(ORV_API_BASE_URL "" CACHE STRING "HTTPS base URL of the API host")
set(ORV_STORAGE_HOST "" CACHE STRING "Host name of the media storage host")
set(ORV_PUBLIC_DOMAIN "" CACHE STRING "The service's public domain")
set(ORV_APP_KEY "" CACHE STRING "Application key sent on sign-in")
set(ORV_CLIENT_TOKEN "" CACHE STRING "Client token ending the User-Agent")
set(ORV_STORAGE_SIGNING_KEY "" CACHE STRING "Key signing artwork URLs")
set(ORV_UPDATE_SERVER "" CACHE STRING "Host of the update server")
set(ORV_PROGRAM_KEY "" CACHE STRING "This program's key on the update server")
set(ORV_APP_ID "" CACHE STRING "Reverse-domain application identifier")
set(ORV_ADMIN_KEY_DIGEST "" CACHE STRING "SHA-256 (hex) of the administrator key")
set(ORV_CONNECT_TO "" CACHE STRING "Connect every host to this host:port (demo and tests only)")
set(ORV_CA_FILE "" CACHE STRING "Extra CA certificate (PEM) to trust")
set(ORV_READ_TIMEOUT_MS "60000" CACHE STRING "Read time-out of service requests")
set(ORV_STANDIN_PORT "47443" CACHE STRING "Fixed loopback port of the demo stand-in")

set(_orv_required ORV_AUTH_BASE_URL ORV_API_BASE_URL ORV_STORAGE_HOST ORV_PUBLIC_DOMAIN
    ORV_APP_KEY ORV_CLIENT_TOKEN ORV_STORAGE_SIGNING_KEY ORV_UPDATE_SERVER ORV_PROGRAM_KEY
    ORV_APP_ID ORV_ADMIN_KEY_DIGEST)
foreach(var IN LISTS _orv_required)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set: give it with -D${var}=... or use a preset")
  endif()
endforeach()

if(ORV_RELEASE)
  if(ORV_TRUST_STANDIN_CA OR NOT "${ORV_CONNECT_TO}" STREQUAL "")
    message(FATAL_ERROR "A release build must not trust the stand-in CA or redirect connections")
  endif()
endif()

set(ORV_STANDIN_DIR "${CMAKE_BINARY_DIR}/standin")
if(ORV_TRUST_STANDIN_CA AND "${ORV_CA_FILE}" STREQUAL "")
  set(ORV_EFFECTIVE_CA_FILE "${ORV_STANDIN_DIR}/ca.pem")
else()
  set(ORV_EFFECTIVE_CA_FILE "${ORV_CA_FILE}")
endif()

set(ORV_PRODUCT_NAME "Orvelle Media Downloader")
set(ORV_VERSION "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/src/model/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/orv/build_settings.h @ONLY)
