// The traffic monitor's model: each event of the link as rows of the table, the table
// capped and saved, and the counters with the response times' median and p95.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

#include "protocol/typeCMD.h"
#include "protocol/cp1251.h"
#include "protocol/frame.h"
#include "records/ExchangeStats.h"
#include "monitor/FrameDecode.h"
#include "records/TrafficLog.h"
#include "records/TrafficRow.h"
#include "records/WallClock.h"
#include "tests/support/run_until.h"

using namespace orlenta;

// Lets a failed comparison show readable text. It stands in the global namespace, outside the
// anonymous one, because googletest finds a printer by argument-dependent lookup in the namespace
// of QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds the end of a ReadSerial exchange with meter 5. A response time of -1 means that none was
// measured, and requested = false marks a reply that belongs to no request. The braces fill the
// fields by position, so a change in the order of TExchangeEnd's fields must be followed here.
TExchangeEnd End(TOutcome outcome, TBytes reply, TBytes extra = {}, std::int64_t response_us = -1,
                 bool requested = true) {
  return {std::move(reply), std::move(extra), outcome, ReadSerial, 5, 1000, response_us, {}, requested};
}

// Address 5 with its low byte first, the code 0x44, four bytes of data and two of CRC: nine in
// all.
const TBytes kSerialReply{0x05, 0x00, 0x44, 0x18, 0x30, 0x39, 0x03, 0xEA, 0xF1};

struct WordsCase {
  TOutcome outcome;
  TBytes reply;
  TBytes extra;
  const char* words;
};

class OutcomeWordsTable : public ::testing::TestWithParam<WordsCase> {};

TEST_P(OutcomeWordsTable, SayWhatBecameOfTheReply) {
  const WordsCase& c = GetParam();
  EXPECT_EQ(OutcomeWords(End(c.outcome, c.reply, c.extra)), QString::fromUtf8(c.words));
}

// Two outcomes split further by their bytes. Accepted becomes "лишние байты" when anything follows
// the reply, and NoAnswer becomes "неполный ответ" when at least one byte came before the
// time-out.
INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeWordsTable,
    ::testing::Values(WordsCase{TOutcome::Accepted, kSerialReply, {}, "ок"},
                      WordsCase{TOutcome::Accepted, kSerialReply, {0xAA}, "лишние байты"},
                      WordsCase{TOutcome::ChecksumWrong, kSerialReply, {}, "ошибка CRC"},
                      WordsCase{TOutcome::NoAnswer, {}, {}, "нет ответа"},
                      WordsCase{TOutcome::NoAnswer, {0x05, 0x00, 0x44}, {}, "неполный ответ"}));

TEST(TrafficRows, ARequestAndItsReplyAsTheTableShowsThem) {
  const auto request = RowsOfRequest({{0x05, 0x00, 0x44, 0x61, 0xF2}, ReadSerial, 5, 100}, "12:00:00.000");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(RowCells(request[0]), (QStringList{"12:00:00.000", "→", "5", "ReadSerial", "05 00 44 61 F2", "", ""}));

  // The address shown is the one the reply carries; bytes beyond its length are shown
  // with it.
  TBytes from_seven = kSerialReply;
  // The CRC stays the one worked out for address 5. That does no harm, since a row takes its words
  // from the outcome it is handed and does not check the bytes again.
  from_seven[0] = 7;
  const auto reply = RowsOfEnd(End(TOutcome::Accepted, from_seven, {0xAA, 0xBB}, 1234), "12:00:00.002");
  ASSERT_EQ(reply.size(), 1u);
  // The response time is shown in milliseconds with one decimal: 1234 µs gives 1.2.
  EXPECT_EQ(RowCells(reply[0]), (QStringList{"12:00:00.002", "←", "7", "ReadSerial",
                                             "07 00 44 18 30 39 03 EA F1 AA BB", "лишние байты", "1.2"}));
  EXPECT_EQ(RowLine(reply[0]), RowCells(reply[0]).join('\t'));
}

TEST(TrafficRows, BytesOutsideAnExchangeShowAsQuestionMarks) {
  const auto stray = RowsOfStray({{0x01, 0x02}, 50}, "12:00:01.000");
  EXPECT_EQ(RowCells(stray[0]), (QStringList{"12:00:01.000", "?", "", "", "01 02", "", ""}));
  // Even an Accepted end gets the question mark when it was not requested, and its time of -1
  // leaves the last cell empty rather than showing a negative number.
  const auto late = RowsOfEnd(End(TOutcome::Accepted, kSerialReply, {}, -1, false), "12:00:01.100");
  EXPECT_EQ(RowCells(late[0])[1], "?");
  EXPECT_EQ(RowCells(late[0])[6], "");
}

TEST(ExchangeStats, CountEachOutcomeOfTheRequestedExchanges) {
  TExchangeStats stats;
  // Six requests against five requested ends: Requests() counts what was written to the line, not
  // what came of it, so one request may still be open.
  for (int i = 0; i < 6; ++i) stats.RequestWritten({{}, ReadSerial, 5, i});
  stats.ExchangeEnded(End(TOutcome::Accepted, kSerialReply, {}, 1000));
  stats.ExchangeEnded(End(TOutcome::Accepted, kSerialReply, {0xAA}, 3000));
  stats.ExchangeEnded(End(TOutcome::ChecksumWrong, kSerialReply, {}, 2000));
  stats.ExchangeEnded(End(TOutcome::NoAnswer, {}));
  // A single byte is enough to count this end as incomplete instead of unanswered; no end goes
  // into both counters.
  stats.ExchangeEnded(End(TOutcome::NoAnswer, {0x05}));
  stats.ExchangeEnded(End(TOutcome::Accepted, kSerialReply, {}, -1, false));  // stray: no request of ours
  EXPECT_EQ(stats.Requests(), 6u);
  EXPECT_EQ(stats.Accepted(), 2u);
  EXPECT_EQ(stats.ChecksumErrors(), 1u);
  EXPECT_EQ(stats.NoAnswer(), 1u);
  EXPECT_EQ(stats.Incomplete(), 1u);
  const TResponseSummary r = stats.Responses();
  // Times come in microseconds and are given in milliseconds, so 1000 becomes 1.0. The ends
  // carrying -1 must stay out of the summary, or the minimum would fall below that.
  EXPECT_DOUBLE_EQ(r.MinMs, 1.0);
  EXPECT_DOUBLE_EQ(r.MedianMs, 2.0);
  EXPECT_DOUBLE_EQ(r.MaxMs, 3.0);

  // The response times go with the counters; an empty summary gives zeros.
  stats.Reset();
  EXPECT_EQ(stats.Requests(), 0u);
  EXPECT_EQ(stats.Accepted(), 0u);
  EXPECT_DOUBLE_EQ(stats.Responses().MaxMs, 0.0);
}

TEST(ExchangeStats, MedianAndP95AreExactToTheTenMicrosecondStep) {
  TExchangeStats stats;
  // 1.00 ms .. 100.00 ms, in a scrambled order.
  for (int i = 0; i < 100; ++i) {
    // 37 and 100 share no factor, so the remainders take each value from 0 to 99 once: i = 0, 1,
    // 2, 3 gives 1, 38, 75, 12 ms. The percentiles therefore cannot lean on the order of arrival.
    const int ms = (i * 37) % 100 + 1;
    // The 3 µs lie below the ten-microsecond step. They show that the minimum and maximum are kept
    // exactly, 1.003 and 100.003, while the median and p95 need only be right to 0.01 ms.
    stats.ExchangeEnded(End(TOutcome::Accepted, kSerialReply, {}, ms * 1000 + 3));
  }
  const TResponseSummary r = stats.Responses();
  EXPECT_NEAR(r.MinMs, 1.003, 1e-9);
  EXPECT_NEAR(r.MedianMs, 50.0, 0.01);
  EXPECT_NEAR(r.P95Ms, 95.0, 0.01);
  EXPECT_NEAR(r.MaxMs, 100.003, 1e-9);
  // A time beyond the histogram still counts, in its last step, and as the maximum.
  stats.ExchangeEnded(End(TOutcome::Accepted, kSerialReply, {}, 30'000'000));
  EXPECT_NEAR(stats.Responses().MaxMs, 30000.0, 1e-9);
}

}  // namespace

namespace {

// The number serves as the time, by which the tests tell rows apart. The byte alone would not do,
// since it repeats after 256 rows.
TStrayBytes Stray(std::int64_t n) { return {{static_cast<std::uint8_t>(n & 0xFF)}, n}; }

TEST(TrafficLog, KeepsTheNewestRowsUpToItsCap) {
  TTrafficLog log;
  // The numbers run from 0 to the cap plus 4, so the newest rows that fit begin with number 5.
  const int total = TTrafficLog::kMaxRows + 5;
  // Over several hand-overs, and more than the cap waiting at once at the end.
  for (int i = 0; i < 10; ++i) log.StrayBytes(Stray(i));
  log.HandOver();
  for (int i = 10; i < total; ++i) log.StrayBytes(Stray(i));
  log.HandOver();
  ASSERT_EQ(log.rowCount(), TTrafficLog::kMaxRows);
  EXPECT_EQ(log.Row(0).TimeUs, 5);  // the five oldest went
  EXPECT_EQ(log.Row(TTrafficLog::kMaxRows - 1).TimeUs, total - 1);
  // At the cap, one row in means one row out: the first row moves from 5 to 6 and the count stays.
  log.StrayBytes(Stray(total));
  log.HandOver();
  ASSERT_EQ(log.rowCount(), TTrafficLog::kMaxRows);
  EXPECT_EQ(log.Row(0).TimeUs, 6);
}

TEST(TrafficLog, AViewIsToldOfManyRowsAtOnceAtTheLogsOwnPace) {
  TTrafficLog log;
  int inserts = 0;
  // Counts notifications, not rows: a single rowsInserted may cover a whole range, which spares a
  // view fifty separate updates.
  QObject::connect(&log, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
  for (int i = 0; i < 50; ++i) log.StrayBytes(Stray(i));
  EXPECT_EQ(log.rowCount(), 0);  // waiting: nothing told yet
  // HandOver is not called here. The log passes its waiting rows on by itself once the event loop
  // runs.
  ASSERT_TRUE(orlenta::testing::RunUntil([&] { return log.rowCount() == 50; }, 5000));
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(log.Row(49).TimeUs, 49);
}

TEST(TrafficLog, PauseLetsEventsGoAndClearEmptiesIt) {
  TTrafficLog log;
  log.StrayBytes(Stray(1));
  log.SetPaused(true);
  // An event that comes during the pause is dropped, not kept for later, while Stray(1), already
  // waiting when the pause began, still reaches the table. That is why the next request lands in
  // the second row, index 1.
  log.StrayBytes(Stray(2));
  log.HandOver();
  EXPECT_EQ(log.rowCount(), 1);
  log.SetPaused(false);
  log.RequestWritten({{0x05, 0x00, 0x4A, 0x00, 0x00}, ReadAddress, 5, 3});
  log.HandOver();
  ASSERT_EQ(log.rowCount(), 2);
  EXPECT_EQ(log.data(log.index(1, TTrafficLog::Command)).toString(), "ReadAddress");
  EXPECT_EQ(log.data(log.index(1, TTrafficLog::Direction)).toString(), "→");
  EXPECT_EQ(log.headerData(TTrafficLog::Outcome, Qt::Horizontal).toString(), "Результат");
  log.StrayBytes(Stray(3));  // waiting when cleared: it goes too
  log.Clear();
  // Handing over after Clear proves that the waiting row was thrown away and not merely late.
  log.HandOver();
  EXPECT_EQ(log.rowCount(), 0);
}

TEST(TrafficLog, SavesOneLineAFrameAsTheTableShowsThem) {
  TTrafficLog log;
  log.RequestWritten({{0x05, 0x00, 0x44, 0x61, 0xF2}, ReadSerial, 5, 100});
  log.ExchangeEnded(End(TOutcome::NoAnswer, {}));  // both still waiting: saved all the same
  // The process number in the name keeps test runs going on at the same time from writing to one
  // file.
  const QString name = QDir::temp().filePath(QStringLiteral("orlenta-monitor-%1.txt").arg(QCoreApplication::applicationPid()));
  log.SaveText(name);
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  // Removed before the first check on the lines, because a failed ASSERT leaves the test at once
  // and the file would stay behind.
  file.remove();
  // Each line ends with a newline, the last one too, so splitting two lines gives a third, empty
  // piece.
  ASSERT_EQ(lines.size(), 3);  // two lines and the end of the last
  EXPECT_EQ(lines[0], RowLine(log.Row(0)));
  // The tabs on both sides pin the words to a whole cell. The tab after them is there although the
  // response time that follows is empty.
  EXPECT_TRUE(lines[1].contains("\tнет ответа\t")) << lines[1].toStdString();
  EXPECT_THROW(log.SaveText(QStringLiteral("/nonexistent-folder/monitor.txt")), std::runtime_error);
}

}  // namespace

namespace {

// Fills only the direction, the command and the bytes; the other fields keep their defaults.
TTrafficRow FrameRow(TDirection direction, TCmd command, TBytes bytes) {
  TTrafficRow row;
  row.Direction = direction;
  row.CmdNo = command;
  row.Bytes = std::move(bytes);
  return row;
}

TEST(FrameDecode, NamesEveryFieldOfARequestAndAReply) {
  // WriteParamInfo to device 1, parameter 1, 173.2, unit 1, Dp 2.
  EXPECT_EQ(DecodeFrame(FrameRow(TDirection::Request, WriteParamInfo,
                                 {0x01, 0x00, 0x01, 0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02, 0x2D, 0x21})),
            (QStringList{"адрес: 1", "код: 01 (WriteParamInfo)", "параметр: 1", "шкала: 173.2", "единица: 1",
                         "Dp: 2", "CRC: 212D, вычислен 212D"}));
  // A ReadValue reply of 250.5 from device 5, its CRC appended as on the wire.
  TBytes reply{0x05, 0x00, 0x40, 0x43, 0x7A, 0x80, 0x00, 0x00};
  AppendCrc(reply);
  const QStringList decoded = DecodeFrame(FrameRow(TDirection::Reply, ReadValue, reply));
  EXPECT_EQ(decoded.mid(0, 3), (QStringList{"адрес: 5", "код: 40 (ReadValue)", "значение: 250.5"}));
  // The closing words "не совпадает" appear only when the CRC received differs from the one worked
  // out, so their absence means a match.
  EXPECT_FALSE(decoded.last().contains("не совпадает")) << decoded.last().toStdString();
}

TEST(FrameDecode, ADamagedCrcAndTextInCodePage1251) {
  TBytes reply{0x00, 0x00, 0x45};
  const std::string text = Utf8ToCp1251("Щит №1").Bytes;
  reply.insert(reply.end(), text.begin(), text.end());
  // Three bytes of address and code and 64 of text make 67. "Щит №1" takes six bytes in code page
  // 1251, one a character, which leaves the 58 blanks expected below; the decoder keeps them.
  reply.resize(67, ' ');
  AppendCrc(reply);
  // Damaged after the CRC is appended, and in the CRC itself, so the text must still decode in
  // full beside the mismatch.
  reply.back() ^= 0xFF;
  const QStringList decoded = DecodeFrame(FrameRow(TDirection::Reply, ReadInfoText, reply));
  EXPECT_TRUE(decoded.contains(QStringLiteral("текст: «Щит №1") + QString(58, ' ') + "»")) << decoded.join('|').toStdString();
  EXPECT_TRUE(decoded.last().endsWith("не совпадает")) << decoded.last().toStdString();
  // Too short for a CRC: what there is, and nothing invented.
  EXPECT_EQ(DecodeFrame(FrameRow(TDirection::Reply, ReadSerial, {0x05, 0x00, 0x44})),
            (QStringList{"адрес: 5", "код: 44 (ReadSerial)"}));
}

}  // namespace

// ---- The time column -------------------------------------------------------------------

// Worked out once a second, the text is still what the local time of each moment says,
// across a change to summer time and whatever order the moments come in (the clock may
// be set back).
TEST(WallClock, GivesTheLocalTimeOfDayOfEveryMoment) {
  // TZ belongs to the whole process, so the value found here is put back at the end for the tests
  // that run later.
  const QByteArray zone_before = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");  // 2026-03-29 01:00 UTC: 02:00 becomes 03:00
  TWallClock clock;
  // Two seconds before the change, 01:59:58 local time. Offset 1999 gives 01:59:59.999 and offset
  // 2000 gives 03:00:00.000.
  const qint64 base = QDateTime(QDate(2026, 3, 29), QTime(0, 59, 58), Qt::UTC).toMSecsSinceEpoch();
  // The first three moments share one second, where a remembered text may serve again. 1500 and -1
  // step back after nearly an hour, so a text kept for a later second must not be used for them.
  const qint64 offsets[] = {0, 1, 999, 1000, 1999, 2000, 2001, 3599 * 1000 + 7, 1500, -1, 86'400'000 + 250};
  for (qint64 offset : offsets) {
    const qint64 at = base + offset;
    EXPECT_EQ(clock.At(at), QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss.zzz"))) << offset;
  }
  // One millisecond before the epoch belongs to the second before it, at .999. Plain integer
  // division rounds towards zero and would put it in the wrong second.
  EXPECT_EQ(clock.At(-1), QDateTime::fromMSecsSinceEpoch(-1).toString(QStringLiteral("HH:mm:ss.zzz")));
  EXPECT_EQ(clock.Now().size(), 12);
  // A null value means TZ was not set at all. Setting it to an empty string instead would not
  // bring back the system's own zone.
  if (zone_before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", zone_before);
}
