# Every dependency is a Debian package (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# Standalone Asio is header-only; use it without Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(orv_asio INTERFACE)
target_include_directories(orv_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(orv_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orv_asio INTERFACE Threads::Threads)
