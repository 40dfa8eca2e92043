// A small data file with every section the reader asks for: each page says
// which section it is, so a test can tell what is on screen.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> &TestMarkers() {
  static const std::vector<std::string> markers = {
      "=Cover=",  "=Menu=",    "=Credits=", "=ke-lite=", "=go-hc=",   "=lab-iron=", "=Intro=",   "=ke-bbs=",
      "=go-tut1=", "=tal-int=", "=pi-int=",  "=br-nord=", "=ke-gtr2=", "=edch-07=",  "=vgarev7a="};
  return markers;
}

// Each section holds "page <marker>" and, except the menu, a numbered body.
inline std::string TestMagazine(int body_lines = 30) {
  std::string dat = "test magazine\r\n";
  for (const std::string &marker : TestMarkers()) {
    dat += marker + "\r\n";
    dat += "@X0Epage " + marker + "\r\n";
    if (marker == "=Menu=") {
      dat += "@X1F menu art \r\n";
    } else {
      for (int i = 2; i <= body_lines; ++i) dat += "body " + std::to_string(i) + "\r\n";
    }
    dat += "=End=\r\n";
  }
  return dat;
}
