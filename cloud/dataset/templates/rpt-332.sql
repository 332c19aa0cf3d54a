 select * from V_STOCKBILL where FTYPE=103 and FBillStatus='已审核' order by FDate,FInterID,FEntryID 
