# Reference solvers and kernels of the sparse tests, linked into the test
# program only: CHOLMOD, AMD and UMFPACK from Debian's SuiteSparse (orderings,
# symbolic counts, solutions, the minimum-degree fill, the LU path) and
# LAPACK (inertia from eigenvalues, condition numbers).
find_library(ZEPH_CHOLMOD_LIBRARY cholmod)
find_library(ZEPH_AMD_LIBRARY amd)
find_library(ZEPH_UMFPACK_LIBRARY umfpack)
find_library(ZEPH_LAPACK_LIBRARY lapack)
find_path(ZEPH_SUITESPARSE_INCLUDE cholmod.h PATH_SUFFIXES suitesparse)
target_link_libraries(${ZEPH_TEST_PROGRAM} PRIVATE
  ${ZEPH_CHOLMOD_LIBRARY} ${ZEPH_AMD_LIBRARY} ${ZEPH_UMFPACK_LIBRARY} ${ZEPH_LAPACK_LIBRARY})
target_include_directories(${ZEPH_TEST_PROGRAM} PRIVATE ${ZEPH_SUITESPARSE_INCLUDE})

# The vector loops once more compiled without optimisation, with their
# tests: every build type must compute as the optimised one does, and at
# -O0 the compiler keeps out of line whatever is not forced inline.
add_executable(sparse_vec_O0_tests ${PROJECT_SOURCE_DIR}/zephsol/sparse/vec.cpp ${CMAKE_CURRENT_LIST_DIR}/vec_test.cpp)
target_include_directories(sparse_vec_O0_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(sparse_vec_O0_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_options(sparse_vec_O0_tests PRIVATE -O0 -ffp-contract=off)
gtest_discover_tests(sparse_vec_O0_tests TEST_SUFFIX .O0 PROPERTIES LABELS sparse)
