korvan_add_bench(bench_velor korvan_velor korvan_testsupport)
target_sources(bench_velor PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench_velorkit.cpp)
