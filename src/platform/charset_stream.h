#pragma once

// Stands in for the platform's "Adodb.Stream" object as far as charset conversion uses it: a
// byte buffer that is written and read either as bytes (binary type) or as text in a named
// charset (text type). Text crosses the object as UTF-16, as the platform's strings do.
// Every call returns false or nullopt when the object refuses it; nothing throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CharsetStream {
 public:
  enum class StreamType { kBinary = 1, kText = 2 };

  bool Open();
  bool Close();

  // Type and Charset can be changed only at position 0, as on the platform. Charset names
  // are those the platform object accepts ("UTF-8", "GBK", "unicode", ...), in any letter
  // case; an unknown name is refused.
  bool SetType(StreamType type);
  bool SetCharset(std::string_view name);
  // A 0-based byte offset, at most the stream's size.
  bool SetPosition(int64_t position);

  // Binary type: bytes at the position, overwriting and extending the buffer.
  bool Write(std::string_view bytes);
  // Binary type: the bytes from the position to the end.
  std::optional<std::string> Read();

  // Text type: the text from the position to the end in the current charset; a byte-order
  // mark at the start of the stream is not part of the text.
  std::optional<std::u16string> ReadText();
  // Text type: the text encoded in the current charset; at the start of the stream the
  // Unicode charsets write their byte-order mark first.
  bool WriteText(std::u16string_view text);

 private:
  struct Charset {
    const char* iconvName;
    std::string_view byteOrderMark;
  };
  void WriteAtPosition(std::string_view bytes);

  bool open_ = false;
  StreamType type_ = StreamType::kText;
  Charset charset_{"UTF-16LE", "\xFF\xFE"};
  std::string buffer_;
  size_t position_ = 0;
};

}  // namespace platform
