-- Print templates: one per print kind. The template files are cloud/dataset/templates/doc-<FItemID>.grf;
-- after the seed scripts the data set's creation stores each file's bytes into FContent of the row
-- with that FItemID (rows without a file keep FContent NULL).
INSERT INTO cq_doc_template (FItemID, FName, FGongneng, FDescription, FIndex, FDefault, FContent) VALUES
  (1, '客户订货单', 102, '标准客户订货单（A4）', 1, '0', NULL),
  (2, '发货单', 103, '标准发货单（A4），含金额大写', 1, '0', NULL),
  (3, '收款单', 104, '标准收款单（A4）', 1, '0', NULL),
  (4, '进货单', 112, '标准进货单（A4）', 1, '0', NULL),
  (5, '付款单', 113, '标准付款单（A4）', 1, '0', NULL),
  (6, '收入单', 150, '标准收入单（A4）', 1, '0', NULL),
  (7, '支出单', 151, '标准支出单（A4）', 1, '0', NULL),
  (8, '商品资料（条码）', 1000, '商品资料及条码', 1, '0', NULL),
  (9, '客户资料', 1003, '客户与供应商资料', 1, '0', NULL),
  (10, '职员资料', 1005, '职员资料', 1, '0', NULL),
  (11, '客户对账单', 1105, '按客户分组的对账单（A4 横向）', 1, '0', NULL),
  (12, '供应商对账单', 1205, '按供应商分组的对账单（A4 横向）', 1, '0', NULL),
  (13, '发货单列表', 4101, '发货单列表（A4 横向）', 1, '0', NULL),
  (14, '进货单列表', 4102, '进货单列表（A4 横向）', 1, '0', NULL);
