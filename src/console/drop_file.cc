// Placeholder: reads the standard lines, nothing more.
#include "console/drop_file.h"

#include <fstream>
#include <sstream>

#include "console/program_end.h"
#include "console/text.h"

namespace grodlin {

DropFile parseDropFile(std::string_view bytes) {
  DropFile d;
  std::istringstream in{std::string(bytes)};
  std::string* fields[] = {&d.boardName, &d.sysopFirstName, &d.sysopLastName, &d.comPort, &d.baudLine,
                           &d.networkType, &d.callerFirstName, &d.callerLastName, &d.callerCity,
                           &d.graphics, &d.securityLevel, &d.minutesLeft, &d.fossilFlag};
  for (std::string* f : fields) {
    if (!std::getline(in, *f)) break;
    if (!f->empty() && f->back() == '\r') f->pop_back();
  }
  return d;
}

void applyDropFile(Console& c, const DropFile& d) {
  std::string name = d.callerFirstName;
  if (!d.callerLastName.empty()) name += " " + d.callerLastName;
  c.callerName = cutTo(properCase(name), 35);
  c.boardName = d.boardName;
  c.callerCity = d.callerCity;
  c.securityLevel = static_cast<uint16_t>(textToInt(d.securityLevel));
  c.minutesLeft = textToInt(d.minutesLeft);
  c.ansiMode = d.graphics != "0";
  c.localMode = d.comPort.rfind("COM", 0) != 0 || d.comPort == "COM0";
}

void readDropFile(Console& c, char node, std::string_view directory) {
  std::string path = directory.empty() ? "" : std::string(directory) + "/";
  path += "dorinfo";
  path += node;
  path += ".def";
  std::ifstream in(path, std::ios::binary);
  if (!in) endProgram(exitDropFileMissing);
  std::stringstream all;
  all << in.rdbuf();
  applyDropFile(c, parseDropFile(all.str()));
}

}  // namespace grodlin
