file(REMOVE_RECURSE
  "CMakeFiles/engine.dir/core/log.cpp.o"
  "CMakeFiles/engine.dir/core/log.cpp.o.d"
  "CMakeFiles/engine.dir/core/random.cpp.o"
  "CMakeFiles/engine.dir/core/random.cpp.o.d"
  "libengine.a"
  "libengine.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
