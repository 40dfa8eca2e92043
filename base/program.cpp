#include "program.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "quote.h"

std::string_view PackageVersion() { return TAVRIN_VERSION; }

std::string VersionText(std::string_view program) {
  std::string text(program);
  if (program != "tavrin") text += " (tavrin)";
  text += " ";
  text += PackageVersion();
  text +=
      "\n"
      "Copyright (C) 2026 the tavrin developers\n"
      "License GPLv2+: GNU GPL version 2 or later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

std::string UsageHint(std::string_view program, std::string_view synopsis) {
  std::string text = "Usage: ";
  text += synopsis;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}

int EndWithCommonOption(int option, std::string_view program, std::string_view help, std::string_view synopsis) {
  if (option == 'h' || option == 'V') {
    const std::string text = option == 'h' ? std::string(help) : VersionText(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::string hint = UsageHint(program, synopsis);
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return kUsageExit;
}

namespace {

void WrongOption(const char *program, const std::string &what) {
  const std::string line = std::string(program) + ": " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int NextOption(int argc, char **argv, const char *short_options, const option *long_options) {
  // A leading ':' has getopt tell a missing value (':') from a wrong option.
  std::string options = short_options;
  options.insert(options.empty() || (options[0] != '+' && options[0] != '-') ? 0 : 1, ":");
  opterr = 0;
  const int code = getopt_long(argc, argv, options.c_str(), long_options, nullptr);
  if (code != '?' && code != ':') return code;
  const char *program = argv[0];
  // A long option's trouble leaves optind past its word; a missing value can
  // only be at the last word.
  const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const bool long_form = word.size() > 2 && word.compare(0, 2, "--") == 0;
  const auto name_of = [&](int value) -> std::string {
    for (const option *o = long_options; o && o->name; ++o)
      if (o->val == value && word.compare(2, std::strlen(o->name), o->name) == 0) return o->name;
    for (const option *o = long_options; o && o->name; ++o)
      if (o->val == value) return o->name;
    return "";
  };
  if (code == ':') {
    if (long_form)
      WrongOption(program, "option '--" + name_of(optopt) + "' requires an argument");
    else
      WrongOption(program, "option requires an argument -- " + Quoted(std::string(1, static_cast<char>(optopt))));
    return '?';
  }
  const bool short_letter = optopt > 0 && optopt < 256 && optopt != ':' && optopt != ';' &&
                            std::strchr(short_options, optopt) != nullptr;
  if (optopt != 0 && (optopt >= 256 || short_letter) && long_form) {
    WrongOption(program, "option '--" + name_of(optopt) + "' doesn't allow an argument");
  } else if (optopt != 0) {
    WrongOption(program, "invalid option -- " + Quoted(std::string(1, static_cast<char>(optopt))));
  } else {
    // Unknown, or the start of more than one option's name.
    const std::string typed = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
    std::vector<std::string> matches;
    for (const option *o = long_options; o && o->name; ++o)
      if (std::strncmp(o->name, typed.c_str(), typed.size()) == 0) matches.push_back(std::string("'--") + o->name + "'");
    if (matches.size() > 1) {
      std::string line = "option " + Quoted(word) + " is ambiguous; possibilities:";
      for (const std::string &m : matches) line += " " + m;
      WrongOption(program, line);
    } else {
      WrongOption(program, "unrecognized option " + Quoted(word));
    }
  }
  return '?';
}
