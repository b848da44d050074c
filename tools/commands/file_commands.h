// sinov-db's commands on an Access file, each from its checked command line (FILE the first
// operand). Each returns the exit code and throws on errors, which sinov-db reports.
#pragma once

#include <memory>

#include "command_line.h"
#include "jet/database.h"

namespace sinov {

int tablesCommand(const CommandLine& line);
int schemaCommand(const CommandLine& line);
int exportCommand(const CommandLine& line);
int checkCommand(const CommandLine& line);
int createCommand(const CommandLine& line);
int importCommand(const CommandLine& line);
int upgradeCommand(const CommandLine& line);
int compactCommand(const CommandLine& line);

// The file opened read-only and held in one consistent state for the whole command, even
// while other programs write.
struct ReadingFile {
    explicit ReadingFile(const std::string& path);
    std::unique_ptr<jet::Database> db;
    jet::ReadLock lock;
};

}  // namespace sinov
