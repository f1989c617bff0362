# The tests run the show's binaries: build them first.
add_dependencies(solventia_tests solventia4 solventia4-capture)
