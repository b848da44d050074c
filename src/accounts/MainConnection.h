// The windows of this folder run their Query over the test window's Connection. The sign-in
// window is created before the test window, so a query is bound when it is first used (and
// again if the test window has been made anew since).
#pragma once

#include <stdexcept>

#include "data/query.h"
#include "student/MainUnit.h"

namespace accounts {

inline void BindToMainConnection(TADOQuery& query) {
    if (!Main || !Main->Connection)
        throw std::logic_error("the test window and its database connection do not exist yet");
    // setConnection closes the query: only when the connection really changes.
    if (query.Connection() != Main->Connection) query.setConnection(Main->Connection);
}

}  // namespace accounts
