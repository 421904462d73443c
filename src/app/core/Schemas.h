#pragma once
// The schema scripts of the three product families: the statement texts of
// the data module's script queries. Each creates every table of the new
// database (after a DROP TABLE that the executor treats as no error on an
// empty database) and ends with the one INSERT into Version. The column names
// are the contract with the old tables: the table copy fills by name.
#include <string>

namespace traxel {

// Orders and invoicing.
const std::string& CreaVenScript();
// Personnel time and time recording.
const std::string& CreaKVTScript();
// Payroll.
const std::string& CreaSAScript();

}  // namespace traxel
