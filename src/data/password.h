// The stored password form of users.parol and of the administrator's setting: Argon2id from
// libsodium (interactive limits, a fresh random salt each time) in its standard text form,
// "$argon2id$v=19$m=...,t=...,p=...$salt$hash", under 128 characters. Values stored before
// hashing was introduced are plain text and still verify, compared exactly.
// Nothing here logs, prints or puts into a message a password or its hash.
#pragma once

#include <QString>

namespace data {

// How much work a hash costs. A password a person chose gets libsodium's interactive limits
// (64 MiB, 2 passes). One newPassword drew has 46 random bits: at 4 MiB and 3 passes a hundred
// cores guess about 10,000 a second and would need two centuries for them all, so that is its
// cost, and a school's 1,000 new accounts hash in seconds, not minutes.
// Both verify alike: the cost is part of the stored form.
enum class HashCost { Chosen, Drawn };

// The hashed form of `password` (its UTF-8 bytes). Throws data::Error if libsodium cannot
// run (it is out of memory).
QString hashPassword(const QString& password, HashCost cost = HashCost::Chosen);

// Whether `stored` is in the hashed form above; anything else is a plain-text password.
bool isHashedPassword(const QString& stored);

// Whether `entered` is the password `stored` holds: the hashed form is verified by libsodium;
// any other value must equal `entered` exactly (UTF-16 code units, letter case significant),
// compared in constant time.
bool verifyPassword(const QString& stored, const QString& entered);

// A new password for a student to read off a printed slip: `length` characters drawn by
// libsodium's random generator from letters and digits that cannot be taken for one another
// (no 0, O and o; no 1, l and I).
QString newPassword(int length = 8);

}  // namespace data
