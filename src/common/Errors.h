// Failures of the system: exceptions carrying a formatted text.
// `Exception` is the plain base error; every other error class reports the name the log writes
// as "[" + name + "]" in front of its message. That name is part of the log's text, which
// readers and their tools search for, so it is given apart from the class's own name.
#pragma once

#include <stdexcept>
#include <string>

namespace zent {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const noexcept { return "Exception"; }
};

#define ZENT_DECLARE_ERROR(Name, Base, LogName)                             \
  class Name : public Base {                                                \
   public:                                                                  \
    using Base::Base;                                                       \
    const char* ClassName() const noexcept override { return LogName; }     \
  };

ZENT_DECLARE_ERROR(OsError, Exception, "EOSError")            // an operating-system call failed
ZENT_DECLARE_ERROR(ConvertError, Exception, "EConvertError")  // a text did not convert to a number or date
ZENT_DECLARE_ERROR(FileLogError, Exception, "EFileLogError")  // the file log could not be set up

// Whether `e` is the plain base error (its message is logged without a class name).
bool IsPlainBaseError(const std::exception& e) noexcept;

// The class name the log shows for any exception: ClassName() for ours, the demangled
// type name for everything else.
std::string ErrorClassName(const std::exception& e);

}  // namespace zent
