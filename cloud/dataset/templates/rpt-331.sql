 select * from V_ORDERBILL where FBillStatus='已审核' order by FDate asc,FInterID asc,FEntryID asc 
