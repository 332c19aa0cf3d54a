-- Finance: the system's fixed settlement account (id 1 cannot be deleted); the quick receipt and the
-- receipt and payment documents need at least one account.
INSERT INTO cqcwaccount(FItemID, FName, FBank, FAccount, FBalance, FINIBalance, FVALID) VALUES
  (1, '现金', '', '现金', 0, 0, 1);
