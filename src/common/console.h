// Where the show's texts go. The real program writes them to the terminal
// byte for byte; the capture tool and the tests put them elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace sv {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view text) = 0;
};

// Swallows everything: for runs that must stay quiet.
class NullConsole final : public Console {
 public:
  void Write(std::string_view) override {}
};

// Keeps everything: for tests that compare the texts.
class StringConsole final : public Console {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace sv
