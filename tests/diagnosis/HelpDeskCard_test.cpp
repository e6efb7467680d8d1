#include "diagnosis/HelpDeskCard.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

TEST(HelpDeskCard, OneLineForThePanelAndPlainLinesForTheQrCodeWithNetworkValuesMadeSafe) {
  HelpDeskCard card{"till-3", "DEV-42", "192.168.1.20", "00-1A-2B-3C-4D-5E", "7.0.0.1",
                    "http://pos-server:8080/lumo7/\r\nforged: line"};
  const auto english = [](std::string_view label) {
    return label == "主机" ? std::string("Host") : std::string(label);
  };
  const std::string line = HelpDeskLine(card, english);
  EXPECT_EQ(line.find("Host: till-3   设备: DEV-42   IP: 192.168.1.20   MAC: 00-1A-2B-3C-4D-5E   版本: 7.0.0.1"), 0u)
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << "the server's text cannot break the line";

  const std::string qr = HelpDeskQrText(card, "服务器端口未开放", "请启动餐饮服务");
  EXPECT_EQ(qr.find("Lumo7 till\nhost: till-3\ndevice: DEV-42\nip: 192.168.1.20\nmac: 00-1A-2B-3C-4D-5E\n"
                    "version: 7.0.0.1\nserver: http://pos-server:8080/lumo7/"),
            0u)
      << qr;
  EXPECT_NE(qr.find("\nfault: 服务器端口未开放\ntodo: 请启动餐饮服务\n"), std::string::npos) << qr;
  EXPECT_EQ(qr.find("\nforged"), std::string::npos);

  // Missing values are left out; a long one is cut.
  HelpDeskCard sparse;
  sparse.server = std::string(5000, 'x');
  // A 5000-character server value must still give a line under 200 characters, and an empty card
  // gives only the heading line.
  EXPECT_LT(HelpDeskLine(sparse, english).size(), 200u);
  EXPECT_EQ(HelpDeskQrText(HelpDeskCard{}, "", ""), "Lumo7 till\n");
}

}  // namespace
}  // namespace zent
