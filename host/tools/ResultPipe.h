// A result file (GameResult) that is a pipe or a device, such as a tournament runner's
// /dev/fd/3, carries one document: whichever is written first of the match's result and
// what a bot's call did to the host instead (a crash, or a hang when the host was asked to
// stop; diag/CallGuard.h). Its reader sees it whole when the host ends.
// Is not: the documents themselves (record/ResultWriter.h, diag/CallGuard.cpp), nor a result
// file on the disk, which a crash leaves unwritten.
#pragma once

namespace VK::Tools {

// Called by the result writer when it opens such a file.
void OfferResultPipe(int descriptor);

// The descriptor for the one document, to the first caller only; -1 for every later one and
// when none was offered. The taker calls ResultPipeWritten when it is done. Async-signal-safe.
int TakeResultPipe();
void ResultPipeWritten();

// Called by the result writer before it closes the descriptor: waits while another writes
// its document, then forgets the pipe.
void WithdrawResultPipe();

}  // namespace VK::Tools
