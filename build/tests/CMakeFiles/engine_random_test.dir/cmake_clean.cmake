file(REMOVE_RECURSE
  "CMakeFiles/engine_random_test.dir/engine/random_test.cpp.o"
  "CMakeFiles/engine_random_test.dir/engine/random_test.cpp.o.d"
  "engine_random_test"
  "engine_random_test.pdb"
  "engine_random_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine_random_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
