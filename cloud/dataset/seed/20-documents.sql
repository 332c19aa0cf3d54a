-- The seven document kinds: display names, number prefixes and the queries that find the id of a
-- kind's last document (each ends in a where clause, because numbering appends a condition).
INSERT INTO cqStockBillType (FItemID, FTypeID, FTYPENAME, FCaptionName, FPrefix, FBillNoSQL, FTableName, FInterIDFieldByName, FMemo, FHide, FWX_CONTROL) VALUES
  (1, 102, '订货单', '订货单', 'DD', 'select max(FInterID) from cqOrderBill where 1=1', 'cqOrderBill', 'FInterID', '', 0, ''),
  (2, 103, '发货单', '发货单', 'XS', 'select max(FInterID) from cqStockBill where FType=103', 'cqStockBill', 'FInterID', '', 0, ''),
  (3, 104, '收款单', '收款单', 'SK', 'select max(FInterID) from cqsaleshoukuan where 1=1', 'cqsaleshoukuan', 'FInterID', '', 0, ''),
  (4, 112, '进货单', '进货单', 'JH', 'select max(FInterID) from cqStockBill where FType=112', 'cqStockBill', 'FInterID', '', 0, ''),
  (5, 113, '付款单', '付款单', 'FK', 'select max(FInterID) from cqcgfukuan where 1=1', 'cqcgfukuan', 'FInterID', '', 0, ''),
  (6, 150, '收入单', '收入单', 'SR', 'select max(FItemID) from piperfinance where FType=1', 'piperfinance', 'FItemID', '', 0, ''),
  (7, 151, '支出单', '支出单', 'ZC', 'select max(FItemID) from piperfinance where FType=2', 'piperfinance', 'FItemID', '', 0, '');
