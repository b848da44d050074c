// A topic's questions as the question bank reads and writes them, with their pictures: what the
// bank tab and `sinov-db questions` store from a file and read for one. Without pictures a
// topic's questions are added in one batch, as always; with them, the questions are posted one
// by one for their ids and the pictures follow, all inside one transaction.
#pragma once

#include <QString>
#include <vector>

#include "bank/bank.h"
#include "data/connection.h"

namespace exam {

// The questions of `topic` as stored, in the table's order, with their pictures (a stored
// picture of an unknown format is left out).
std::vector<bank::StoredQuestion> storedQuestions(TADOConnection* connection,
                                                  const QString& topic);

// Adds `questions` to `topic`, and the topic itself first when `newTopic`: every row and
// picture, or nothing.
void addQuestions(TADOConnection* connection, const QString& topic, bool newTopic,
                  const std::vector<bank::Question>& questions);

}  // namespace exam
