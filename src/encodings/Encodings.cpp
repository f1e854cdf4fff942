/*
 * Maps a -toCNF option string to a newly allocated encoder, which is handed to the caller. Only
 * exact matches count. "-conflict" and "-log" share conflictEncoding with DIRECT or LOG, "-mixed"
 * passes true to mixteEncoding, and any other string gives null for the caller to handle.
 */
#include "encodings/Encodings.h"

#include "encodings/OrderEncoding.h"
#include "encodings/conflictEncoding.h"
#include "encodings/mixteEncoding.h"
#include "encodings/supportEncoding.h"
#include "encodings/supportLogEncoding.h"

Encoder* createEncoder(const std::string& option, const std::string& f,
                       const std::vector<Constraint*>& c, const std::vector<Variable*>& v, int maxA,
                       int maxD) {
  if (option == "-conflict") return new conflictEncoding(f, c, v, maxA, maxD, DIRECT);
  if (option == "-log") return new conflictEncoding(f, c, v, maxA, maxD, LOG);
  if (option == "-logsup") return new supportLogEncoding(f, c, v, maxA, maxD);
  if (option == "-order") return new OrderEncoding(f, c, v, maxA, maxD);
  if (option == "-ordersup") return new supportOrderEncoding(f, c, v, maxA, maxD);
  if (option == "-support") return new supportEncoding(f, c, v, maxA, maxD);
  if (option == "-0AC") return new ACEncoding(f, c, v, maxA, maxD);
  if (option == "-mixed") return new mixteEncoding(f, true, c, v, maxA, maxD);
  return nullptr;
}
