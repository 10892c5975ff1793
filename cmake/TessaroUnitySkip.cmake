# Files kept out of unity batches. Every other file is batched: a name in a file's anonymous
# namespace is unique within its library or test folder (it says whose it is: `kWalletRed`,
# `capabilityState()`, a text table's own name rather than a `T` alias). The PDF documents below
# still share helper names with each other (`state()`, `cell()`, a `T` alias per document); give
# them names of their own and take them off. A new file must not need to be on this list.
set(TESSARO_UNITY_SKIP
  src/core/export/pdf_fonts.cpp
  src/core/export/pdf_logo.cpp
  src/core/export/professional_bill_pdf.cpp
  src/core/export/report_detail_pdf.cpp
  src/core/export/report_pdf_export.cpp
)
