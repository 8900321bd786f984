/*
 * Checks the serial settings block against its two outside forms: the PortSettings a caller fills
 * and reads, and the termios of an open line. Some tests go through Set, the single setters and
 * Apply and then look at the block. Others carry the block into a termios with ToTermios, or read
 * one with FromTermios. The handshakes live in the DTR and RTS control fields, so the order in
 * which setters run decides the result.
 */
#include "comm/SerialSettings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/ioctl.h>

namespace
{
PortSettings Settings(LONG baud, char parity, int wordLength, int stopBits)
{
    PortSettings s;
    s.Set(baud, parity, wordLength, stopBits, TRUE, TRUE, FALSE, FALSE, FALSE);
    return s;
}

// A line as a terminal leaves it: cooked, echoing, translating, hanging up on close.
termios CookedLine()
{
    // Sets the flags a raw line must not have and makes VMIN and VTIME nonzero, so a ToTermios
    // that merely added its own bits would fail. INPCK is left out for the parity tests to switch.
    // The 9600 shows whether a refused conversion touched the line.
    termios t{};
    t.c_iflag = BRKINT | ICRNL | IXON | ISTRIP | INLCR | IGNCR | PARMRK | IGNBRK | IXOFF;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
    t.c_cflag = CS7 | PARENB | HUPCL | CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

TEST(SerialSettingsTest, NewBlockHoldsTheLineOfTheElectronics)
{
    const CSerialSettings s;
    EXPECT_EQ(s.GetLength(), 28u);
    EXPECT_EQ(s.GetBaudRate(), 38400u);
    EXPECT_EQ(s.GetFlags(), 0x5011u);
    EXPECT_EQ(s.GetXonLim(), 128);
    EXPECT_EQ(s.GetXoffLim(), 128);
    EXPECT_EQ(s.GetByteSize(), 8);
    EXPECT_EQ(s.GetParity(), CSerialSettings::kNoParity);
    EXPECT_EQ(s.GetStopBits(), CSerialSettings::kOneStopBit);
    EXPECT_EQ(s.GetXonChar(), 17);
    EXPECT_EQ(s.GetXoffChar(), 19);
    EXPECT_EQ(s.GetErrorChar(), 0);
    EXPECT_EQ(s.GetEofChar(), 0);
    EXPECT_EQ(s.GetEvtChar(), 0);

    const PortSettings read = s.ToPortSettings();
    EXPECT_EQ(read.baud, 38400);
    EXPECT_EQ(read.parity, 'N');
    EXPECT_EQ(read.wordLength, 8);
    EXPECT_EQ(read.stopBits, 1);
    EXPECT_TRUE(read.dtr && read.rts);
    EXPECT_FALSE(read.xonXoff || read.rtsCts || read.dtrDsr);
}

TEST(SerialSettingsTest, PortSettingsKeepWhatMinusOneLeavesAndUpperCaseTheParity)
{
    PortSettings s = Settings(9600, 'E', 7, 2);
    // Each -1 leaves its field alone, while 0 is a real value: DTR stays TRUE and RTS, the sixth
    // argument, becomes FALSE.
    s.Set(-1, 'o', -1, -1, -1, 0, -1, -1, -1);
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, 'O');
    EXPECT_EQ(s.wordLength, 7);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.dtr, TRUE);
    EXPECT_EQ(s.rts, FALSE);
    // No value is checked here.
    s.Set(12345, 'x', 4, 3, -1, -1, -1, -1, -1);
    // Set folds the letter to upper case and stores it although no parity has that letter; Apply
    // is where an 'x' is refused, with -96.
    EXPECT_EQ(s.parity, 'X');
    EXPECT_EQ(s.wordLength, 4);
}

TEST(SerialSettingsTest, ParityLettersOfEitherCaseSetParityAndChecking)
{
    struct
    {
        int letter;
        BYTE parity;
        bool checking;
    } const cases[] = {
        {'N', CSerialSettings::kNoParity, false},   {'n', CSerialSettings::kNoParity, false},
        {'O', CSerialSettings::kOddParity, true},   {'o', CSerialSettings::kOddParity, true},
        {'E', CSerialSettings::kEvenParity, true},  {'e', CSerialSettings::kEvenParity, true},
        {'M', CSerialSettings::kMarkParity, true},  {'m', CSerialSettings::kMarkParity, true},
        {'S', CSerialSettings::kSpaceParity, true}, {'s', CSerialSettings::kSpaceParity, true},
    };
    for (const auto& c : cases) {
        CSerialSettings s;
        int status = 0;
        // Starting from even parity gives the 'N' rows something to prove: they have to clear the
        // check flag that 'E' has just set.
        s.SetParity('E', &status);
        s.SetParity(c.letter, &status);
        EXPECT_EQ(status, 0) << char(c.letter);
        EXPECT_EQ(s.GetParity(), c.parity) << char(c.letter);
        EXPECT_EQ(s.HasFlag(CSerialSettings::kParityCheck), c.checking) << char(c.letter);
    }
}

// The valid values of the rows, E, 7 and 2, differ from the N, 8 and 1 of a new block, so a
// refused value reads back as the default. Word length 4, for example, returns -95 and reads as 8,
// while parity E and 2 stop bits take effect.
TEST(SerialSettingsTest, AnInvalidValueKeepsItsSettingWhileTheOthersApply)
{
    struct
    {
        const char* what;
        char parity;
        int wordLength;
        int stopBits;
        int status;
    } const cases[] = {
        {"parity x", 'x', 7, 2, -96},
        {"word length 4", 'E', 4, 2, -95},
        {"word length 9", 'E', 9, 2, -95},
        {"stop bits 0", 'E', 7, 0, -94},
        {"stop bits 3", 'E', 7, 3, -94},
    };
    for (const auto& c : cases) {
        CSerialSettings s;
        PortSettings request = Settings(9600, c.parity, c.wordLength, c.stopBits);
        request.xonXoff = TRUE;
        EXPECT_EQ(s.Apply(request), c.status) << c.what;
        const PortSettings read = s.ToPortSettings();
        EXPECT_EQ(read.baud, 9600) << c.what;
        EXPECT_EQ(read.parity, c.parity == 'x' ? 'N' : 'E') << c.what;
        EXPECT_EQ(read.wordLength, c.wordLength == 7 ? 7 : 8) << c.what;
        EXPECT_EQ(read.stopBits, c.stopBits == 2 ? 2 : 1) << c.what;
        EXPECT_TRUE(read.xonXoff) << c.what;
    }

    // With several invalid values the last one's code is the result.
    CSerialSettings s;
    // Parity alone would give -96 and word length alone -95; the -94 of the stop bits replaces
    // both.
    EXPECT_EQ(s.Apply(Settings(9600, 'q', 4, 3)), -94);
}

TEST(SerialSettingsTest, RtsCtsOffLeavesRtsAtHandshakeUntilRtsIsAppliedAgain)
{
    CSerialSettings s;
    s.SetRtsCts(1);
    EXPECT_TRUE(s.HasFlag(CSerialSettings::kOutxCtsFlow));
    EXPECT_EQ(s.GetRtsControl(), CSerialSettings::kControlHandshake);
    s.SetRtsCts(0);
    EXPECT_FALSE(s.HasFlag(CSerialSettings::kOutxCtsFlow));
    EXPECT_EQ(s.GetRtsControl(), CSerialSettings::kControlHandshake);
    // The CTS flag is clear here, yet rtsCts reads TRUE, because the read-back follows the RTS
    // control field and not the flag.
    EXPECT_TRUE(s.ToPortSettings().rtsCts);
    s.SetRts(1);
    EXPECT_EQ(s.GetRtsControl(), CSerialSettings::kControlEnable);

    // Applying all nine values sets RTS from rts before the handshake decides.
    s.SetRtsCts(1);
    // With rts FALSE and no handshake, RTS goes to disable. With rtsCts TRUE the handshake is set
    // after rts and replaces it; the reverse order would lose the handshake.
    PortSettings request = Settings(38400, 'N', 8, 1);
    request.rts = FALSE;
    EXPECT_EQ(s.Apply(request), 0);
    EXPECT_EQ(s.GetRtsControl(), CSerialSettings::kControlDisable);
    request.rtsCts = TRUE;
    s.Apply(request);
    EXPECT_EQ(s.GetRtsControl(), CSerialSettings::kControlHandshake);
}

// The request holds dtr FALSE, but the handshake applied after it takes over the DTR control
// field. SetDtrDsr(0) does not give the field back, so it takes a SetDtr call to leave the
// handshake.
TEST(SerialSettingsTest, DtrDsrHandshakeOverridesDtrAndStaysUntilDtrIsSet)
{
    CSerialSettings s;
    PortSettings request = Settings(38400, 'N', 8, 1);
    request.dtr = FALSE;
    request.dtrDsr = TRUE;
    s.Apply(request);
    EXPECT_TRUE(s.HasFlag(CSerialSettings::kOutxDsrFlow));
    EXPECT_EQ(s.GetDtrControl(), CSerialSettings::kControlHandshake);
    s.SetDtrDsr(0);
    EXPECT_EQ(s.GetDtrControl(), CSerialSettings::kControlHandshake);
    EXPECT_TRUE(s.ToPortSettings().dtrDsr);
    s.SetDtr(0);
    EXPECT_EQ(s.GetDtrControl(), CSerialSettings::kControlDisable);
    EXPECT_FALSE(s.ToPortSettings().dtr);
}

TEST(SerialSettingsTest, ParityReadsBackOnlyWhileItIsChecked)
{
    // PARENB enables parity on the line, while INPCK enables checking it on input. The block keeps
    // the two apart: GetParity gives odd even without INPCK, but ToPortSettings says 'N' until
    // INPCK is set.
    termios line = CookedLine();
    line.c_cflag = CS8 | PARENB | PARODD;     // generated but not checked
    CSerialSettings s;
    s.FromTermios(line, -1);
    EXPECT_EQ(s.GetParity(), CSerialSettings::kOddParity);
    EXPECT_EQ(s.ToPortSettings().parity, 'N');
    line.c_iflag |= INPCK;
    s.FromTermios(line, -1);
    EXPECT_EQ(s.ToPortSettings().parity, 'O');
}

TEST(SerialSettingsTest, TheTermiosLineIsRaw)
{
    CSerialSettings s;
    termios line = CookedLine();
    ASSERT_EQ(s.ToTermios(&line), 0);
    EXPECT_EQ(line.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_cflag & (HUPCL | CRTSCTS | PARENB), 0u);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // With both at 0 a read returns at once with whatever has arrived, even nothing, instead of
    // blocking.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B38400));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B38400));
}

// Takes all 40 combinations of parity, word length and stop bits out to a termios and back. CMSPAR
// makes the parity bit a constant: mark with PARODD, space without it.
TEST(SerialSettingsTest, ParityDataAndStopBitsBecomeTermiosFlagsAndReadBack)
{
    struct
    {
        char parity;
        tcflag_t flags;
    } const parities[] = {
        {'N', 0}, {'O', PARENB | PARODD}, {'E', PARENB}, {'M', PARENB | CMSPAR | PARODD}, {'S', PARENB | CMSPAR},
    };
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    for (const auto& p : parities) {
        for (int bits = 5; bits <= 8; ++bits) {
            for (int stop = 1; stop <= 2; ++stop) {
                CSerialSettings s;
                ASSERT_EQ(s.Apply(Settings(19200, p.parity, bits, stop)), 0);
                termios line = CookedLine();
                ASSERT_EQ(s.ToTermios(&line), 0);
                const std::string what = std::string(1, p.parity) + std::to_string(bits) + std::to_string(stop);
                EXPECT_EQ(line.c_cflag & (PARENB | PARODD | CMSPAR), p.flags) << what;
                EXPECT_EQ((line.c_iflag & INPCK) != 0, p.parity != 'N') << what;
                // PARMRK would insert marker bytes into the input at a bad character and so alter
                // the received data.
                EXPECT_EQ(line.c_iflag & PARMRK, 0u) << what;
                EXPECT_EQ(line.c_cflag & CSIZE, sizes[bits - 5]) << what;
                EXPECT_EQ((line.c_cflag & CSTOPB) != 0, stop == 2) << what;
                EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200)) << what;

                CSerialSettings back;
                back.FromTermios(line, TIOCM_DTR | TIOCM_RTS);
                const PortSettings read = back.ToPortSettings();
                EXPECT_EQ(read.baud, 19200) << what;
                EXPECT_EQ(read.parity, p.parity) << what;
                EXPECT_EQ(read.wordLength, bits) << what;
                EXPECT_EQ(read.stopBits, stop) << what;
            }
        }
    }
}

TEST(SerialSettingsTest, FlowControlBecomesTermiosFlags)
{
    CSerialSettings s;
    s.SetXonXoff(1);
    s.SetRtsCts(1);
    termios line = CookedLine();
    ASSERT_EQ(s.ToTermios(&line), 0);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(line.c_cc[VSTART], 0x11);
    EXPECT_EQ(line.c_cc[VSTOP], 0x13);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);

    CSerialSettings back;
    back.FromTermios(line, 0);
    const PortSettings read = back.ToPortSettings();
    EXPECT_TRUE(read.xonXoff);
    EXPECT_TRUE(read.rtsCts);
    // The modem bits passed to FromTermios are 0, so DTR reads as off.
    EXPECT_FALSE(read.dtr);
    EXPECT_TRUE(read.rts);      // RTS belongs to the handshake
}

// A termios speed is a code from a fixed set, so a rate without a code gives EINVAL. The 38401,
// one above a standard rate, shows that nothing is rounded to the nearest code.
TEST(SerialSettingsTest, OnlyTheStandardRatesReachTheLine)
{
    const LONG refused[] = {0, 12345, 38401, -1000, 14400};
    for (const LONG baud : refused) {
        CSerialSettings s;
        s.SetBaudRate(baud);
        termios line = CookedLine();
        EXPECT_EQ(s.ToTermios(&line), EINVAL) << baud;
        EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600)) << baud;   // untouched
    }
    const LONG accepted[] = {50, 300, 1200, 9600, 38400, 57600, 115200, 4000000};
    for (const LONG baud : accepted) {
        CSerialSettings s;
        s.SetBaudRate(baud);
        termios line = CookedLine();
        EXPECT_EQ(s.ToTermios(&line), 0) << baud;
        EXPECT_EQ(CSerialSettings::BaudOfSpeed(cfgetospeed(&line)), baud);
    }
}
} // namespace
