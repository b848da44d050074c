// `sinov-db questions import|export ...`: question files in and out of a topic.
#pragma once

namespace sinov {

// argv as sinov-db was called (argv[1] is "questions"), or from "questions" on. Returns the exit
// code (2 for wrong arguments, 1 for a problem or a failure, both said on standard error).
int questionsCommand(int argc, char** argv);

}  // namespace sinov
