#pragma once
// The alert file of one POS ("KVAlert<n>.alt") and the message files the server
// writes; shared by the server and the tray client.
#include <cstdint>
#include <string>

namespace korvel {

// "KVAlert" + POS number in plain decimal + ".alt".
std::string alertFileName(int32_t pos);

// A file exists when its attributes can be read and it is not a folder nor a
// special file (FIFO, device, socket); its name matches without regard to
// letter case. A link planted under the name counts as existing and is never followed.
bool fileExists(const std::string& name);

// Deletes the POS's alert file if it exists; never reports anything.
void DeleteAlertFile(int32_t pos);

// Creates `name` with message + CR LF, only when no file of that name exists:
// written to a temporary file first and then linked to the name, so a reader
// never sees half a message. Returns false (and writes nothing) when the file
// exists. Raises IoError when the file cannot be written.
bool writeMessageFile(const std::string& name, const std::string& message);

// The first line of a text file: up to the first LF, CR LF or byte 26, and
// at most 64 KiB; a lone CR is left out. The name matches without regard to
// letter case. Raises IoError when the file cannot be opened or read, or is
// not a regular file.
std::string readFirstLine(const std::string& name);

// At a program's start in the working folder: a write beyond a file-size
// limit fails with the write error instead of ending the program, and the
// temporary files that the program's killed writes left are removed (the
// settings file's; for the server also the message files' and its own tables').
enum class Program { Server, Client };
void prepareWorkingFolder(Program program);

}  // namespace korvel
