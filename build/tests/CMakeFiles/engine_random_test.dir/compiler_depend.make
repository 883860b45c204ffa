# Empty compiler generated dependencies file for engine_random_test.
# This may be replaced when dependencies are built.
