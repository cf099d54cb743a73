#pragma once

#include <optional>

#include "packaging/PreflightProblem.h"

class PackageOptions;

// Opens the signing key the options name, as the signer will, with its password or PIN: a
// PKCS#12 file, a key file (PEM, DER or PVK) beside a certificate file, or a key on a
// PKCS#11 token through OpenSSL's pkcs11 engine. The certificate must belong to the key,
// allow code signing and be valid now. What is wrong, or nothing. Touches neither the log
// nor any progress: it may run on a thread of its own. A token stays logged in for the rest
// of the process once a key on it has opened: a later check in the same process takes any
// PIN, and the signer, a process of its own, is then the one to refuse a wrong one.
std::optional<PreflightProblem> CheckSigningKey(const PackageOptions& options);
