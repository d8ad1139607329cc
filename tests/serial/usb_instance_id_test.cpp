// The USB facts of a Windows device instance id, as the device manager gives them for the serial
// adapters lines use. Pure text, so it runs here and under Wine alike.
#include <gtest/gtest.h>

#include "serial/usb_instance_id.h"

namespace {

TEST(UsbInstanceId, GivesTheDevicesOwnSerialAndNeverOneWindowsMadeUp) {
    const struct {
        const char* id;
        const char* vendor;
        const char* product;
        const char* serial;
    } cases[] = {
        {"USB\\VID_0403&PID_6001\\A50285BI", "0403", "6001", "A50285BI"},            // FTDI FT232R
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "0403", "6001", "A50285BI"},  // FTDI's driver
        {"FTDIBUS\\VID_0403+PID_6010+FT4NB2C1B\\0000", "0403", "6010", "FT4NB2C1"},  // FT2232, port B
        {"USB\\VID_10C4&PID_EA60\\0001", "10c4", "ea60", "0001"},                    // CP210x
        {"USB\\VID_1A86&PID_7523\\5&2F5E9A3D&0&3", "1a86", "7523", ""},              // CH340: made up
        {"USB\\VID_2341&PID_8036&MI_00\\6&1A2B3C4D&0&0000", "2341", "8036", ""},     // composite interface
        {"usb\\vid_067b&pid_2303\\abc123", "067b", "2303", "abc123"},                // letter case kept
    };
    for (const auto& c : cases) {
        const std::optional<UsbInstance> usb = ParseUsbInstanceId(c.id);
        ASSERT_TRUE(usb.has_value()) << c.id;
        EXPECT_EQ(usb->vendor, c.vendor) << c.id;
        EXPECT_EQ(usb->product, c.product) << c.id;
        EXPECT_EQ(usb->serial, c.serial) << c.id;
    }
}

TEST(UsbInstanceId, NamesNoUsbDeviceForOtherOrMalformedIds) {
    for (const char* id : {"ACPI\\PNP0501\\1", "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}\\7&1&0",
                           "USB\\VID_04&PID_6001\\A1", "USB\\VID_0403&PID_60G1\\A1", "USB\\VID_0403\\A1",
                           "FTDIBUS\\VID_0403+PID_6001\\0000", "USB\\VID_0403&PID_6001", ""}) {
        EXPECT_FALSE(ParseUsbInstanceId(id).has_value()) << id;
    }
}

}  // namespace
