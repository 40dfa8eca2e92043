// A small data file with every section the reader asks for: each page says
// which section it is, so a test can tell what is on screen.
#pragma once

#include <string>
#include <string_view>

#include "magazine_format.h"

// Each section holds "page <marker>" and, except the menu, a numbered body.
inline std::string TestMagazine(int body_lines = 30) {
  std::string dat = "test magazine\r\n";
  for (std::string_view marker : kReaderMarkers) {
    const std::string name(marker);
    dat += name + "\r\n";
    dat += "@X0Epage " + name + "\r\n";
    if (marker == kMenuMarker) {
      dat += "@X1F menu art \r\n";
    } else {
      for (int i = 2; i <= body_lines; ++i) dat += "body " + std::to_string(i) + "\r\n";
    }
    dat += std::string(kEndMarker) + "\r\n";
  }
  return dat;
}
