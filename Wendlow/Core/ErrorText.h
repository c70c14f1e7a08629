#pragma once
// How the app words and classifies an error caught as an exception: one line for the log, one
// sentence for the user's eyes in the log's "failed: " lines, and the domain and code that a
// failure record carries. None of them ever includes a token or another secret.

#include <exception>
#include <string>

#include "WendlowKit/Feedback/FailureRecords.h"

namespace wendlow {

/// The diagnostic-log description of an error (see `diagDescription`).
std::string errorLogLine(std::exception_ptr error);
/// A short human description of the error.
std::string errorLocalizedDescription(std::exception_ptr error);
/// The domain and numeric code under which a failure record files the error.
FailureRecords::ErrorIdentity errorIdentity(std::exception_ptr error);
/// True for the app API's 401 (`WLError` unauthorized).
bool isUnauthorized(std::exception_ptr error);
/// True for the app API's 404 (`WLError` server with that status): the thing asked for is gone.
bool isNotFound(std::exception_ptr error);
/// The unqualified name of the error's dynamic type.
std::string errorTypeName(std::exception_ptr error);
/// What to tell the person when an address could not be handed to the desktop, naming the missing
/// opener (xdg-open, package xdg-utils) when that is the cause.
std::string openerFailureSentence();

}  // namespace wendlow
