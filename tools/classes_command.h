// `sinov-db classes FILE|SERVER list|add|import|passwords ...`: a school's classes from the
// command line, a class list taken in with the login slips its new accounts need.
#pragma once

namespace sinov {

// argv as sinov-db was called (argv[1] is "classes"). Returns the exit code (2 for wrong
// arguments, 1 for a problem or a failure, both said on standard error).
int classesCommand(int argc, char** argv);

}  // namespace sinov
