# Third-party code from Debian: nlohmann json and Boost.Beast/Asio (installed headers) and the source
# packages of KissFFT, cpp-httplib and Dear ImGui unpacked by scripts/install-deps.sh,
# built here for the toolchain at hand.
include(GoogleTest)
find_package(Threads REQUIRED)

set(kissfft_dir "${RAVELT_THIRD_PARTY_DIR}/kissfft-131.1.0")
set(httplib_dir "${RAVELT_THIRD_PARTY_DIR}/cpp-httplib-0.11.4+ds")
set(imgui_dir "${RAVELT_THIRD_PARTY_DIR}/imgui-1.86+ds")
foreach(dir kissfft_dir httplib_dir imgui_dir)
  if(NOT EXISTS "${${dir}}")
    message(FATAL_ERROR "${${dir}} is missing: run scripts/install-deps.sh first")
  endif()
endforeach()

# A header-only library from Debian as an interface target that sees only its
# own folder of /usr/include (never all of /usr/include to MinGW).
function(ravelt_system_headers target folder)
  set(include "${CMAKE_BINARY_DIR}/third_party/${folder}/include")
  file(MAKE_DIRECTORY "${include}")
  if(NOT EXISTS "${include}/${folder}")
    file(CREATE_LINK "/usr/include/${folder}" "${include}/${folder}" SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE "${include}")
endfunction()

ravelt_system_headers(nlohmann_json nlohmann)

# Boost.Beast and Boost.Asio.
ravelt_system_headers(boost_beast boost)
target_link_libraries(boost_beast INTERFACE Threads::Threads)
if(WIN32)
  # Windows 7 and later; AcceptEx and friends live in mswsock.
  target_compile_definitions(boost_beast INTERFACE _WIN32_WINNT=0x0601)
  target_link_libraries(boost_beast INTERFACE ws2_32 mswsock)
endif()
# Asio fences its handler calls; ThreadSanitizer does not model fences and GCC
# warns of each. Every hand-over between threads also goes through a mutex,
# which it does see.
if(RAVELT_SANITIZER MATCHES "thread")
  target_compile_options(boost_beast INTERFACE -Wno-tsan)
endif()

# KissFFT, float build.
add_library(kissfft STATIC "${kissfft_dir}/kiss_fft.c" "${kissfft_dir}/kiss_fftr.c")
target_include_directories(kissfft SYSTEM PUBLIC "${kissfft_dir}")
target_compile_options(kissfft PRIVATE -w)
if(NOT WIN32)
  target_link_libraries(kissfft PUBLIC m)
endif()

# cpp-httplib: single header.
add_library(httplib INTERFACE)
target_include_directories(httplib SYSTEM INTERFACE "${httplib_dir}")
target_link_libraries(httplib INTERFACE Threads::Threads)
# The library listens with a backlog of 5: clients that connect at the same
# moment beyond that lose their connection attempt and wait a second or more.
target_compile_definitions(httplib INTERFACE CPPHTTPLIB_LISTEN_BACKLOG=64)
if(WIN32)
  target_link_libraries(httplib INTERFACE ws2_32)
endif()
# GCC 12 under AddressSanitizer reports std::regex internals, which httplib
# uses, as maybe uninitialised: a false positive in every file that includes it.
if(RAVELT_SANITIZER MATCHES "address")
  target_compile_options(httplib INTERFACE -Wno-maybe-uninitialized)
endif()

# Dear ImGui: the core everywhere, since the control screen is also tested
# natively; the Win32 and Direct3D 11 backends for the desktop program only.
add_library(imgui STATIC
  "${imgui_dir}/imgui.cpp" "${imgui_dir}/imgui_draw.cpp" "${imgui_dir}/imgui_tables.cpp"
  "${imgui_dir}/imgui_widgets.cpp")
target_include_directories(imgui SYSTEM PUBLIC "${imgui_dir}")
target_compile_options(imgui PRIVATE -w)
if(WIN32)
  target_sources(imgui PRIVATE
    "${imgui_dir}/backends/imgui_impl_win32.cpp" "${imgui_dir}/backends/imgui_impl_dx11.cpp")
  target_include_directories(imgui SYSTEM PUBLIC "${imgui_dir}/backends")
  target_link_libraries(imgui PUBLIC d3d11 d3dcompiler dwmapi)
endif()

# GoogleTest / GoogleMock from Debian's sources, built with our flags.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

if(RAVELT_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
