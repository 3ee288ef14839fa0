// The errors that the windowing layer raises; the user sees their messages in the error box.
#pragma once

#include <stdexcept>
#include <string>

namespace forms {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace forms
