#pragma once

#include "results/certificate.h"

class QPrinter;

namespace results {

// Prints a certificate on a printer or into a PDF file, as the print dialog chose: the title and
// header fields, the standards, each table (its headings again on every page it runs onto), the
// plot, the notes, and on every page a footer with the page number of the whole. False when the
// printer could not be started or the job not finished.
bool PrintCertificate(const Certificate& certificate, QPrinter& printer);

}  // namespace results
